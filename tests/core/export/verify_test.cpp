#include "core/export/verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/export/flac_out.hpp"
#include "support/audio_bytes.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

std::filesystem::path sox_source(const test::TempDir& dir, const std::string& name, int bits,
                                 bool is_float = false) {
    auto path = dir / name;
    std::vector<std::string> args = {"sox",   "-D", "-R", "-n", "-r",
                                     "44100", "-c", "2",  "-b", std::to_string(bits)};
    if (is_float) args.insert(args.end(), {"-e", "floating-point"});
    args.insert(args.end(), {path.string(), "synth", "0.5", "pinknoise", "vol", "0.8"});
    test::run_ok(args);
    return path;
}

// Every kind of track verifies: copies, gains with dither, float sources in FLAC and WAV.
TEST(VerifyTrack, AcceptsWhatWasWritten) {
    test::TempDir dir;
    auto s16 = sox_source(dir, "s16.wav", 16);
    auto s24 = sox_source(dir, "s24.wav", 24);
    auto f32 = sox_source(dir, "f32.wav", 32, true);
    struct Row {
        const char* name;
        std::filesystem::path source;
        TrackFormat format;
        std::optional<double> gain;
    };
    const Row rows[] = {
        {"16-bit FLAC copy", s16, TrackFormat::Flac, std::nullopt},
        {"16-bit FLAC dithered", s16, TrackFormat::Flac, 0.8},
        {"24-bit FLAC dithered", s24, TrackFormat::Flac, 1.1},
        {"float FLAC", f32, TrackFormat::Flac, std::nullopt},
        {"16-bit WAV dithered", s16, TrackFormat::Wav, 0.8},
        {"24-bit WAV copy", s24, TrackFormat::Wav, std::nullopt},
        {"float WAV copy", f32, TrackFormat::Wav, std::nullopt},
        {"float WAV gain", f32, TrackFormat::Wav, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = dir / (row.format == TrackFormat::Flac ? "t.flac" : "t.wav");
        TrackJob job = test::track_job(row.source, out, 123, 20000, row.format, row.gain, 4);
        ASSERT_EQ(test::write_track_file(job, row.format), "");
        EXPECT_EQ(verify_track(job, row.format), std::nullopt);
    }
}

TEST(VerifyTrack, FindsChangedAndMissingAudio) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.wav";
    TrackJob job = test::track_job(source, out, 0, 10000, TrackFormat::Wav, 0.9, 2);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav), "");
    const auto good = test::file_bytes(out);

    auto changed = good;
    changed[44 + 2 * 5000] ^= 0x01;
    test::put_file_bytes(out, changed);
    EXPECT_EQ(verify_track(job, TrackFormat::Wav), "decoded audio differs from the source");

    // Another seed is other dither noise.
    test::put_file_bytes(out, good);
    TrackJob other_seed = job;
    other_seed.seed = 3;
    EXPECT_EQ(verify_track(other_seed, TrackFormat::Wav), "decoded audio differs from the source");

    auto truncated = good;
    truncated.resize(44 + 4 * 6000);
    test::put_file_bytes(out, truncated);
    EXPECT_EQ(verify_track(job, TrackFormat::Wav),
              out.string() + ": damaged audio file: the file ends early");

    test::put_file_bytes(out, good);
    TrackJob longer = job;
    longer.end_frame = 10001;
    EXPECT_EQ(verify_track(longer, TrackFormat::Wav), "written format differs from the source");
    TrackJob other_width = job;
    other_width.written.output_bits = 24;
    EXPECT_EQ(verify_track(other_width, TrackFormat::Wav),
              "written format differs from the source");

    TrackJob past_end = test::track_job(source, out, 30000, 40000, TrackFormat::Wav);
    EXPECT_EQ(verify_track(past_end, TrackFormat::Wav),
              source.string() + ": damaged audio file: can't seek to frame 30000 of 22050");
}

TEST(VerifyTrack, NeverMatchesNan) {
    test::TempDir dir;
    const std::vector<float> samples{0.0f, std::nanf("")};
    auto source = dir / "nan.wav";
    test::wav_file({.tag = 3, .channels = 1, .container_bits = 32}, test::float_samples(samples))
        .write_to(source);
    TrackJob job = test::track_job(source, dir / "t.wav", 0, 2, TrackFormat::Wav);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav), "");
    EXPECT_EQ(verify_track(job, TrackFormat::Wav), "decoded audio differs from the source");
}

TEST(VerifyTrack, FindsDamagedFlacFiles) {
    test::TempDir dir;
    auto source = sox_source(dir, "s24.wav", 24);
    auto out = dir / "t.flac";
    TrackJob job = test::track_job(source, out, 0, 20000, TrackFormat::Flac, 0.7, 1);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac), "");
    const auto good = test::file_bytes(out);
    ASSERT_EQ(verify_track(job, TrackFormat::Flac), std::nullopt);

    auto corrupted = good;
    corrupted[corrupted.size() / 2] ^= 0x10;
    test::put_file_bytes(out, corrupted);
    EXPECT_EQ(verify_track(job, TrackFormat::Flac),
              "FLAC decoder: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH");

    auto wrong_md5 = good;
    wrong_md5[26] ^= 0xFF;
    test::put_file_bytes(out, wrong_md5);
    EXPECT_EQ(verify_track(job, TrackFormat::Flac),
              "the MD5 signature doesn't match the decoded audio");

    auto truncated = good;
    truncated.resize(good.size() - 100);
    test::put_file_bytes(out, truncated);
    auto cut = verify_track(job, TrackFormat::Flac);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(*cut == "decoded audio differs from the source" ||
                cut->starts_with("FLAC decoder: "))
        << *cut;

    test::put_file_bytes(out, good);
    TrackJob other_range = job;
    other_range.end_frame = 19999;
    EXPECT_EQ(verify_track(other_range, TrackFormat::Flac), "STREAMINFO doesn't match the source");
    TrackJob other_seed = job;
    other_seed.seed = 2;
    EXPECT_EQ(verify_track(other_seed, TrackFormat::Flac), "decoded audio differs from the source");

    test::put_file_bytes(out, {'n', 'o', 'p', 'e'});
    EXPECT_EQ(verify_track(job, TrackFormat::Flac),
              "FLAC decoder: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC");
}

// The export hands over the MD5 its encoder computed: STREAMINFO must hold exactly that.
TEST(VerifyTrack, ComparesStreamInfoWithTheEncodersMd5) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.flac";
    TrackJob job = test::track_job(source, out, 0, 20000, TrackFormat::Flac, 0.7, 1);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac), "");
    const auto good = test::file_bytes(out);
    FlacDigest encoded{};
    std::copy(good.begin() + 26, good.begin() + 42, encoded.begin());
    EXPECT_EQ(verify_track(job, TrackFormat::Flac, encoded), std::nullopt);

    FlacDigest other = encoded;
    other[15] ^= 0x01;
    EXPECT_EQ(verify_track(job, TrackFormat::Flac, other),
              "the MD5 signature doesn't match the decoded audio");

    auto wrong_md5 = good;
    wrong_md5[30] ^= 0x40;
    test::put_file_bytes(out, wrong_md5);
    EXPECT_EQ(verify_track(job, TrackFormat::Flac, encoded),
              "the MD5 signature doesn't match the decoded audio");
}

TEST(VerifyTrack, RefusesAnUnfinishedFlacFile) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.flac";
    TrackJob job = test::track_job(source, out, 0, 5000, TrackFormat::Flac);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac), "");
    // The placeholder sample count an interrupted file keeps: 36 bits from byte 21's low half.
    auto bytes = test::file_bytes(out);
    bytes[21] &= 0xF0;
    std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
    test::put_file_bytes(out, bytes);
    EXPECT_EQ(verify_track(job, TrackFormat::Flac), "STREAMINFO doesn't match the source");

    test::put_file_bytes(out, {});
    EXPECT_EQ(verify_track(job, TrackFormat::Flac),
              "FLAC decoder: FLAC__STREAM_DECODER_END_OF_STREAM");
}

}  // namespace
}  // namespace sondrel

namespace sondrel {
namespace {

// Writes a FLAC track in reads of 10,000 frames as the export does, reading each frame back as soon
// as it is in the file; `meddle` may change the file after the given read has been flushed, before
// it is read back. The verification text, or "" when the file was right.
std::string write_and_read_back(const TrackJob& job, std::size_t meddle_after,
                                const std::function<void()>& meddle,
                                const std::function<void(std::vector<std::int32_t>&)>& mistake =
                                    {}) {
    std::filesystem::remove(job.temp_path);
    auto source =
        open_track_source(job.source, job.start_frame, job.end_frame, job.conversion, job.seed);
    auto writer = encode_flac(job.temp_path, job.format.sample_rate, job.format.channels,
                              job.written.output_bits, {});
    if (!source || !writer || !flush_flac_frames(*writer)) return "could not start";
    auto read_back = FlacReadBack::open(job);
    if (!read_back) return read_back.error();
    for (std::size_t read = 0;; ++read) {
        auto block = read_track_samples(*source, 10000);
        if (!block) return block.error().message();
        if (block->is_end()) break;
        if (!push_flac_samples(*writer, *block)) return "could not push";
        std::vector<std::int32_t> meant = *block->ints();
        if (mistake) mistake(meant);
        read_back->expect(meant);
        auto frames = flush_flac_frames(*writer);
        if (!frames) return "could not flush";
        if (read == meddle_after && meddle) meddle();
        if (auto failure = read_back->check(*frames)) return *failure;
    }
    auto digest = finish_flac(std::move(*writer));
    if (!digest) return "could not finish";
    if (meddle_after == SIZE_MAX && meddle) meddle();
    return read_back->finish(*digest).value_or("");
}

// The file changed between its writing and its reading back: every change is found, with the
// samples copied or converted (normalised), in the frames while they are written and in
// STREAMINFO once it is final.
TEST(FlacReadBack, FindsWhatTheFileDoesNotHold) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.flac";
    auto flip = [&](std::function<std::size_t(std::size_t)> at, std::uint8_t bits) {
        return [=] {
            auto bytes = test::file_bytes(out);
            bytes[at(bytes.size())] ^= bits;
            test::put_file_bytes(out, bytes);
        };
    };
    for (std::optional<double> gain : {std::optional<double>(), std::optional(0.8)}) {
        SCOPED_TRACE(gain ? "normalised" : "copied");
        TrackJob job = test::track_job(source, out, 0, 20000, TrackFormat::Flac, gain, 3);
        EXPECT_EQ(write_and_read_back(job, 0, {}), "");

        // The last byte of the newest frame (its CRC), and one inside it.
        EXPECT_EQ(write_and_read_back(job, 0, flip([](std::size_t n) { return n - 1; }, 0x01)),
                  "FLAC decoder: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH");
        // Inside the residual the decoder may lose its way before it reaches the CRC.
        EXPECT_THAT(write_and_read_back(job, 1, flip([](std::size_t n) { return n - 300; }, 0x20)),
                    ::testing::StartsWith("FLAC decoder: FLAC__STREAM_DECODER_ERROR_STATUS_"));

        // What was meant to be written is the conversion's own output: a file that holds
        // anything else differs.
        EXPECT_EQ(write_and_read_back(job, 0, {},
                                      [](std::vector<std::int32_t>& meant) { meant[4097] += 1; }),
                  "decoded audio differs from the source");
        EXPECT_EQ(write_and_read_back(job, 0, {},
                                      [](std::vector<std::int32_t>& meant) { meant.pop_back(); }),
                  "decoded audio differs from the source");

        // STREAMINFO rewritten at the end: its sample count, its MD5.
        EXPECT_EQ(write_and_read_back(job, SIZE_MAX, flip([](std::size_t) { return 25; }, 0x01)),
                  "STREAMINFO doesn't match the source");
        EXPECT_EQ(write_and_read_back(job, SIZE_MAX, flip([](std::size_t) { return 33; }, 0x80)),
                  "the MD5 signature doesn't match the decoded audio");
    }
}

}  // namespace
}  // namespace sondrel
