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

// Every kind of WAV track verifies: copies, gains with dither, float sources.
TEST(VerifyWavTrack, AcceptsWhatWasWritten) {
    test::TempDir dir;
    auto s16 = sox_source(dir, "s16.wav", 16);
    auto s24 = sox_source(dir, "s24.wav", 24);
    auto f32 = sox_source(dir, "f32.wav", 32, true);
    struct Row {
        const char* name;
        std::filesystem::path source;
        std::optional<double> gain;
    };
    const Row rows[] = {
        {"16-bit dithered", s16, 0.8}, {"24-bit copy", s24, std::nullopt},
        {"24-bit dithered", s24, 1.1}, {"float copy", f32, std::nullopt},
        {"float gain", f32, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = dir / "t.wav";
        TrackJob job = test::track_job(row.source, out, 123, 20000, TrackFormat::Wav, row.gain, 4);
        ByteDigest written;
        ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav, {}, &written), "");
        EXPECT_EQ(verify_wav_track(job, written), std::nullopt);
    }
}

// A converted track whose file changed between its writing and its reading back: in the samples
// (first, inside, last byte), in the header, or cut short.
TEST(VerifyWavTrack, FindsWhatTheFileDoesNotHold) {
    test::TempDir dir;
    auto s16 = sox_source(dir, "s16.wav", 16);
    auto f32 = sox_source(dir, "f32.wav", 32, true);
    auto out = dir / "t.wav";
    const std::string differs = "decoded audio differs from the source";
    const std::string format_differs = "written format differs from the source";
    struct Row {
        const char* name;
        std::size_t at;
        std::uint8_t bits;
        std::string error;
    };
    struct Track {
        const char* name;
        std::filesystem::path source;
        std::size_t header_bytes;
        std::vector<Row> rows;
    };
    // 10,000 stereo frames: 40,000 data bytes in 16 bits, 80,000 in float.
    const Track tracks[] = {
        {"16-bit dithered",
         s16,
         44,
         {
             {"first sample byte", 44, 0x01, differs},
             {"a sample's high byte", 44 + 2 * 5001 + 1, 0x80, differs},
             {"last sample byte", 44 + 40000 - 1, 0x01, differs},
             {"sample rate", 24, 0x01, format_differs},
             {"data size", 40, 0x04, format_differs},
             {"bits per sample", 34, 0x08,
              out.string() + ": damaged audio file: fmt chunk has an inconsistent block size"},
             {"RIFF marker", 0, 0x01, out.string() + ": unsupported audio: not a WAV or AIFF file"},
         }},
        {"float gain",
         f32,
         58,
         {
             {"first sample byte", 58, 0x01, differs},
             {"a sample's sign", 58 + 4 * 7777 + 3, 0x80, differs},
             {"last sample byte", 58 + 80000 - 1, 0x40, differs},
             {"float flag", 20, 0x02,
              out.string() +
                  ": unsupported audio: 32-bit integer samples aren't supported (use 16/24-bit or "
                  "32-bit float)"},
         }},
    };
    for (const Track& track : tracks) {
        SCOPED_TRACE(track.name);
        TrackJob job = test::track_job(track.source, out, 0, 10000, TrackFormat::Wav, 0.9, 2);
        ByteDigest written;
        ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav, {}, &written), "");
        const auto good = test::file_bytes(out);
        ASSERT_EQ(verify_wav_track(job, written), std::nullopt);
        for (const Row& row : track.rows) {
            SCOPED_TRACE(row.name);
            auto changed = good;
            changed[row.at] ^= row.bits;
            test::put_file_bytes(out, changed);
            EXPECT_EQ(verify_wav_track(job, written), row.error);
        }

        auto truncated = good;
        truncated.resize(track.header_bytes + 4000);
        test::put_file_bytes(out, truncated);
        EXPECT_EQ(verify_wav_track(job, written),
                  out.string() + ": damaged audio file: the file ends early");
    }
}

// Another seed is other dither noise: the file of one is not what the other wrote.
TEST(VerifyWavTrack, TellsTheDitherOfAnotherSeed) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.wav";
    TrackJob job = test::track_job(source, out, 0, 10000, TrackFormat::Wav, 0.9, 2);
    TrackJob other_seed = job;
    other_seed.seed = 3;
    ByteDigest written;
    ByteDigest other;
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav, {}, &written), "");
    ASSERT_EQ(test::write_track_file(other_seed, TrackFormat::Wav, {}, &other), "");
    EXPECT_EQ(verify_wav_track(job, written), "decoded audio differs from the source");
    EXPECT_EQ(verify_wav_track(job, other), std::nullopt);
}

// The file must have the job's format, whatever its bytes.
TEST(VerifyWavTrack, FindsAnotherFormat) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.wav";
    TrackJob job = test::track_job(source, out, 0, 10000, TrackFormat::Wav, 0.9, 2);
    ByteDigest written;
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav, {}, &written), "");
    TrackJob longer = job;
    longer.end_frame = 10001;
    EXPECT_EQ(verify_wav_track(longer, written), "written format differs from the source");
    TrackJob other_width = job;
    other_width.written.output_bits = 24;
    EXPECT_EQ(verify_wav_track(other_width, written), "written format differs from the source");
}

TEST(VerifyWavTrack, NeverMatchesNan) {
    test::TempDir dir;
    const std::vector<float> samples{0.0f, std::nanf("")};
    auto source = dir / "nan.wav";
    test::wav_file({.tag = 3, .channels = 1, .container_bits = 32}, test::float_samples(samples))
        .write_to(source);
    TrackJob job = test::track_job(source, dir / "t.wav", 0, 2, TrackFormat::Wav);
    ByteDigest written;
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Wav, {}, &written), "");
    EXPECT_EQ(verify_wav_track(job, written), "decoded audio differs from the source");
}

}  // namespace
}  // namespace sondrel

namespace sondrel {
namespace {

// Writes a FLAC track in reads of 10,000 frames as the export does, reading each frame back as soon
// as it is in the file; `meddle` may change the file after the given read has been flushed, before
// it is read back; `mistake` may change what was meant to be written, `wrong_md5` the MD5 the
// encoder hands over. The verification text, or "" when the file was right.
std::string write_and_read_back(const TrackJob& job, std::size_t meddle_after,
                                const std::function<void()>& meddle,
                                const std::function<void(std::vector<std::int32_t>&)>& mistake = {},
                                const std::function<void(FlacDigest&)>& wrong_md5 = {}) {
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
    if (wrong_md5) wrong_md5(*digest);
    return read_back->finish(*digest).value_or("");
}

// Every kind of FLAC track reads back right: copies, gains with dither, float sources.
TEST(FlacReadBack, AcceptsWhatWasWritten) {
    test::TempDir dir;
    auto s16 = sox_source(dir, "s16.wav", 16);
    auto s24 = sox_source(dir, "s24.wav", 24);
    auto f32 = sox_source(dir, "f32.wav", 32, true);
    struct Row {
        const char* name;
        std::filesystem::path source;
        std::optional<double> gain;
    };
    const Row rows[] = {
        {"16-bit copy", s16, std::nullopt}, {"16-bit dithered", s16, 0.8},
        {"24-bit dithered", s24, 1.1},      {"float", f32, std::nullopt},
        {"float gain", f32, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrackJob job =
            test::track_job(row.source, dir / "t.flac", 123, 20000, TrackFormat::Flac, row.gain, 4);
        EXPECT_EQ(write_and_read_back(job, 0, {}), "");
    }
}

// A file without a FLAC head is refused when the read-back opens it.
TEST(FlacReadBack, RefusesAFileWithoutAHead) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    TrackJob job = test::track_job(source, dir / "t.flac", 0, 5000, TrackFormat::Flac);
    struct Row {
        const char* name;
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string error;
    };
    const Row rows[] = {
        {"missing", std::nullopt,
         "FLAC decoder: FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE"},
        {"empty", std::vector<std::uint8_t>{}, "FLAC decoder: FLAC__STREAM_DECODER_END_OF_STREAM"},
        {"not FLAC", std::vector<std::uint8_t>{'n', 'o', 'p', 'e'},
         "FLAC decoder: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(job.temp_path);
        if (row.bytes) test::put_file_bytes(job.temp_path, *row.bytes);
        auto opened = FlacReadBack::open(job);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), row.error);
    }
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

// Once the file is finished: STREAMINFO must describe the track, carry the encoder's MD5 and the
// final sample count, and the file must hold every frame to its end.
TEST(FlacReadBack, ChecksTheFinishedFile) {
    test::TempDir dir;
    auto source = sox_source(dir, "s16.wav", 16);
    auto out = dir / "t.flac";
    TrackJob job = test::track_job(source, out, 0, 20000, TrackFormat::Flac, 0.7, 1);
    auto edit = [&](std::function<void(std::vector<std::uint8_t>&)> change) {
        return [=] {
            auto bytes = test::file_bytes(out);
            change(bytes);
            test::put_file_bytes(out, bytes);
        };
    };
    struct Row {
        const char* name;
        std::size_t at;
        std::uint8_t bits;
    };
    // STREAMINFO's fields from byte 18: rate (20 bits), channels - 1 (3), bits - 1 (5), count (36).
    const Row stream_info[] = {
        {"sample rate", 18, 0x01}, {"channels", 20, 0x02}, {"bits", 21, 0x10}};
    for (const Row& row : stream_info) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write_and_read_back(job, SIZE_MAX, edit([&](std::vector<std::uint8_t>& bytes) {
                                          bytes[row.at] ^= row.bits;
                                      })),
                  "STREAMINFO doesn't match the source");
    }
    // The placeholder count an interrupted file keeps.
    EXPECT_EQ(write_and_read_back(job, SIZE_MAX, edit([](std::vector<std::uint8_t>& bytes) {
                                      bytes[21] &= 0xF0;
                                      std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
                                  })),
              "STREAMINFO doesn't match the source");

    EXPECT_EQ(write_and_read_back(job, SIZE_MAX, {}, {}, [](FlacDigest& md5) { md5[15] ^= 0x01; }),
              "the MD5 signature doesn't match the decoded audio");

    auto cut = write_and_read_back(job, SIZE_MAX, edit([](std::vector<std::uint8_t>& bytes) {
                                       bytes.erase(bytes.end() - 100, bytes.end());
                                   }));
    EXPECT_TRUE(cut == "decoded audio differs from the source" || cut.starts_with("FLAC decoder: "))
        << cut;
}

}  // namespace
}  // namespace sondrel
