#include "core/export/verify.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
