#include "core/export/stretched_flac.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "core/export/flac_blocks.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/flac_stretch.hpp"
#include "core/export/samples.hpp"
#include "core/export/verify.hpp"
#include "core/export/write_jobs.hpp"
#include "support/quiet_stubs.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Pink noise; 32 bits are floats.
fs::path make_source(const test::TempDir& dir, int bits, int channels) {
    fs::path path = dir / ("side" + std::to_string(bits) + "x" + std::to_string(channels) + ".wav");
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-c", std::to_string(channels), "-e",
                  bits == 32 ? "floating-point" : "signed-integer", "-b", std::to_string(bits),
                  path.string(), "synth", "1.2", "pinknoise", "vol", "0.6"});
    return path;
}

// Writes the job's stretches each on its own thread, started in order; "" or the first error's
// text.
std::string write_stretched(const TrackJob& job, std::uint64_t stretch_frames) {
    fs::remove(job.temp_path);
    StretchBuffers buffers;
    StretchedFlacTrack track(job, nullptr, stretch_frames, buffers);
    std::vector<std::string> errors(track.stretch_count());
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < track.stretch_count(); ++k) {
            threads.emplace_back([&, k] {
                if (auto done = track.write(k); !done) errors[k] = done.error().message();
            });
        }
    }
    for (const auto& error : errors)
        if (!error.empty()) return error;
    return {};
}

std::vector<std::uint8_t> single_encoder_file(const TrackJob& job) {
    auto blocks = write_flac_tags(job.tags, nullptr);
    EXPECT_TRUE(blocks.has_value());
    EXPECT_EQ(test::write_track_file(job, TrackFormat::Flac, *blocks), "");
    return test::file_bytes(job.temp_path);
}

// Stretches encoded at once and put in the file as they are ready give the single encoder's bytes:
// frame numbers, checksums, frame sizes, sample count and MD5 included, with or without a short
// last frame, copied or dithered (gained integers, and floats made 24-bit).
TEST(StretchedFlac, WritesTheSingleEncodersBytes) {
    test::TempDir dir;
    struct Row {
        int bits;
        int channels;
        std::uint64_t frames;
        std::optional<double> gain;
    };
    const Row rows[] = {
        {16, 2, 10 * 4096 + 1808, std::nullopt},
        {16, 1, 12 * 4096, std::nullopt},
        {24, 2, 9 * 4096 + 1, std::nullopt},
        {24, 1, 11 * 4096 + 100, std::nullopt},
        {16, 2, 10 * 4096 + 7, 0.8},
        {24, 2, 8 * 4096 + 2000, 1.3},
        {32, 2, 9 * 4096 + 55, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bits) + " bits, " + std::to_string(row.channels) +
                     " channels, " + std::to_string(row.frames) + " frames");
        const fs::path source = make_source(dir, row.bits, row.channels);
        TrackJob job = test::track_job(source, dir / "track.flac", 333, 333 + row.frames,
                                       TrackFormat::Flac, row.gain, 3);
        add_tag(job.tags, "TITLE", "Stretched");
        const std::vector<std::uint8_t> single = single_encoder_file(job);
        for (std::uint64_t blocks : {1, 3, 7}) {
            SCOPED_TRACE(blocks);
            ASSERT_EQ(write_stretched(job, blocks * kFlacBlockFrames), "");
            EXPECT_TRUE(test::file_bytes(job.temp_path) == single);
        }
        // flac and metaflac judge the last stretched file; a copied track's MD5 is that of the
        // recording's own bytes.
        test::run_ok({"flac", "-t", "-s", job.temp_path.string()});
        if (!row.gain && row.bits != 32) {
            const fs::path raw = dir / "range.raw";
            test::run_ok({"sox", source.string(), "-t", "raw", raw.string(), "trim", "333s",
                          std::to_string(row.frames) + "s"});
            EXPECT_EQ(
                test::run_ok({"metaflac", "--show-md5sum", job.temp_path.string()}).substr(0, 32),
                test::run_ok({"md5sum", raw.string()}).substr(0, 32));
        }
    }
}

// Every planned track through the workers, in stretches of one frame or whole: the same files.
TEST(StretchedFlac, WorkersWriteTheSameFilesInStretches) {
    test::TempDir dir;
    const fs::path source = make_source(dir, 16, 2);
    std::vector<TrackJob> jobs;
    const std::uint64_t bounds[] = {0, 9000, 30000, 52000};
    for (std::size_t i = 0; i + 1 < std::size(bounds); ++i) {
        jobs.push_back(test::track_job(source, dir / ("t" + std::to_string(i) + ".flac"), bounds[i],
                                       bounds[i + 1], TrackFormat::Flac, 0.9, i + 1));
    }
    ExportSettings settings{
        dir.path(), *Template::parse("{title}"), std::nullopt, true, false, false, false, false,
        {}};
    test::QuietSink sink;
    std::vector<std::vector<std::uint8_t>> whole;
    ASSERT_TRUE(write_jobs(jobs, settings, nullptr, sink).empty());
    for (const auto& job : jobs) {
        whole.push_back(test::file_bytes(job.temp_path));
        fs::remove(job.temp_path);
    }
    ASSERT_TRUE(write_jobs(jobs, settings, nullptr, sink, 2 * kFlacBlockFrames).empty());
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(test::file_bytes(jobs[i].temp_path) == whole[i]) << i;
}

// A long track on a recording that ends early fails in stretches as it fails whole, whichever
// stretch fails first, and the stretches still waiting to start give up instead of waiting for
// ever.
TEST(StretchedFlac, ARecordingThatEndsEarlyFailsAsAWholeTrackDoes) {
    test::TempDir dir;
    const fs::path source = make_source(dir, 16, 2);  // 52,920 frames
    std::vector<TrackJob> jobs = {
        test::track_job(source, dir / "t.flac", 1000, 400'000, TrackFormat::Flac, std::nullopt, 1)};
    ExportSettings settings{
        dir.path(), *Template::parse("{title}"), std::nullopt, true, false, false, false, false,
        {}};
    test::QuietSink sink;
    auto whole = write_jobs(jobs, settings, nullptr, sink, std::uint64_t{1} << 40);
    ASSERT_EQ(whole.size(), 1u);
    fs::remove(jobs[0].temp_path);
    auto stretched = write_jobs(jobs, settings, nullptr, sink, 2 * kFlacBlockFrames);
    ASSERT_FALSE(stretched.empty());
    EXPECT_EQ(stretched.front().first, 0u);
    EXPECT_EQ(stretched.front().second.message(), whole.front().second.message());
    EXPECT_NE(whole.front().second.message().find("the file ends before the track does"),
              std::string::npos);

    // A stretch past the end may fail before the one that runs out of samples: the one before
    // still tells its own failure, the one a single pass meets.
    fs::remove(jobs[0].temp_path);
    StretchBuffers buffers;
    StretchedFlacTrack track(jobs[0], nullptr, 2 * kFlacBlockFrames, buffers);
    for (std::size_t k = 0; k < 6; ++k) ASSERT_TRUE(track.write(k).has_value()) << k;
    EXPECT_FALSE(track.write(7).has_value());
    EXPECT_TRUE(track.write(8).has_value());  // after a failure: gives up quietly
    auto runs_out = track.write(6);
    ASSERT_FALSE(runs_out.has_value());
    EXPECT_EQ(runs_out.error().message(), whole.front().second.message());
}

// Frame numbers from 0 to the largest a fixed-block stream has, across each change in the length
// of their coding (1 to 6 bytes): libFLAC decodes the renumbered frame at its place, its checksums
// right.
TEST(StretchedFlac, RenumbersFramesAcrossEveryCodedLength) {
    test::TempDir dir;
    const FlacStretchFormat format{44100, 2, 16};
    std::vector<std::int32_t> samples(2 * kFlacBlockFrames);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int32_t>((i * 7919) % 20000) - 10000;
    const std::pair<std::uint64_t, std::size_t> rows[] = {
        {0, 1},     {127, 1},     {128, 2},     {2047, 2},     {2048, 3},     {65535, 3},
        {65536, 4}, {2097151, 4}, {2097152, 5}, {67108863, 5}, {67108864, 6}, {2147483647, 6}};
    std::vector<std::uint8_t> packed;
    pack_flac_samples(samples, format.bits, packed);
    std::size_t zero_size = 0;
    for (const auto& [number, coded_length] : rows) {
        SCOPED_TRACE(number);
        auto encoder = FlacStretchEncoder::start(format, number);
        ASSERT_TRUE(encoder.has_value());
        ASSERT_TRUE(encoder->push(samples).has_value());
        auto frames = encoder->finish();
        ASSERT_TRUE(frames.has_value());
        ASSERT_EQ(frames->frames, 1u);
        if (number == 0) zero_size = frames->bytes.size();
        EXPECT_EQ(frames->bytes.size(), zero_size + coded_length - 1);
        const fs::path path = dir / "frame.flac";
        test::put_file_bytes(path, frames->bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_EQ(read_back_flac_stretch(fd, 0, frames->bytes.size(), format, number, packed),
                  std::nullopt);
        // The same frame is not the one before it.
        if (number > 0) {
            EXPECT_EQ(
                read_back_flac_stretch(fd, 0, frames->bytes.size(), format, number - 1, packed),
                std::string(kAudioDiffers));
        }
        ::close(fd);
    }
}

// A stretch as the file holds it is checked byte for byte: a changed byte anywhere in it, a file
// cut short, or samples that are not the ones encoded fail the read-back.
TEST(StretchedFlac, ReadBackCatchesWhatTheFileDoesNotHold) {
    test::TempDir dir;
    const FlacStretchFormat format{44100, 2, 24};
    std::vector<std::int32_t> samples(2 * (3 * kFlacBlockFrames + 500));
    std::uint64_t state = 99;
    for (auto& s : samples) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        s = static_cast<std::int32_t>(state >> 40) - (1 << 23);
    }
    auto encoder = FlacStretchEncoder::start(format, 5);
    ASSERT_TRUE(encoder.has_value());
    ASSERT_TRUE(encoder->push(samples).has_value());
    auto frames = encoder->finish();
    ASSERT_TRUE(frames.has_value());
    const std::vector<std::uint8_t> head(100, 0xAB);  // what lies before the stretch in the file
    std::vector<std::uint8_t> file = head;
    file.insert(file.end(), frames->bytes.begin(), frames->bytes.end());
    const std::uint64_t size = frames->bytes.size();

    auto check = [&](const std::vector<std::uint8_t>& bytes, std::span<const std::int32_t> wanted) {
        const fs::path path = dir / "stretch.flac";
        test::put_file_bytes(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::vector<std::uint8_t> packed;
        pack_flac_samples(wanted, format.bits, packed);
        auto result = read_back_flac_stretch(fd, head.size(), size, format, 5, packed);
        ::close(fd);
        return result;
    };
    EXPECT_EQ(check(file, samples), std::nullopt);

    const std::size_t places[] = {head.size() + 1,   head.size() + 4, head.size() + 5,
                                  head.size() + 300, file.size() - 1, file.size() / 2};
    for (std::size_t at : places) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> changed = file;
        changed[at] ^= 0x10;
        EXPECT_NE(check(changed, samples), std::nullopt);
    }
    std::vector<std::uint8_t> short_file(file.begin(), file.end() - 10);
    EXPECT_NE(check(short_file, samples), std::nullopt);
    std::vector<std::int32_t> other = samples;
    other[12345] ^= 1;
    EXPECT_EQ(check(file, other), std::string(kAudioDiffers));
    EXPECT_EQ(check(file, std::span(samples).first(samples.size() - 2)),
              std::string(kAudioDiffers));
    std::vector<std::int32_t> more = samples;
    more.push_back(0);
    more.push_back(0);
    EXPECT_EQ(check(file, more), std::string(kAudioDiffers));
}

}  // namespace
}  // namespace sondrel
