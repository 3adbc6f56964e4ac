/*
 * Checks the sample-peak and true-peak scans and the interpolation table behind the true peak.
 * Most tests write a generated signal to a WAV file in a temporary directory and scan a range of
 * frames, given as a start and an exclusive end. The signals are chosen so that the expected peak
 * is known in advance, including where it lies between samples or where two file reads meet.
 */
#include "core/export/peak_meters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

std::filesystem::path float_wav(const test::TempDir& dir, std::uint16_t channels,
                                const std::vector<float>& samples) {
    // The name is fixed, so a second call with the same directory would replace the first file.
    auto path = dir / "float.wav";
    test::wav_file({.tag = 3, .channels = channels, .sample_rate = 48000, .container_bits = 32},
                   test::float_samples(samples))
        .write_to(path);
    return path;
}

// The arguments are a half-open range of eighth-sample phases: 1 to 8 gives seven rows, with phase
// 4, the half sample, at index 3. So 4 to 5 gives that row alone, and 8 to 8 or 9 to 8 gives none.
TEST(OversamplingTable, SumsToUnityWithItsBound) {
    auto table = oversampling_table(1, 8);
    ASSERT_EQ(table.size(), 7u);
    for (const InterpolatorRow& row : table) {
        double sum = 0;
        for (double c : row) sum += c;
        EXPECT_GT(sum, 0.999965);  // 0.99997 to 0.99998 at five places
        EXPECT_LT(sum, 0.999985);
    }
    EXPECT_NEAR(true_peak_state(1).bound, 2.3897, 0.0001);
    // The half-sample phase is symmetric.
    for (std::size_t k = 0; k < 16; ++k) EXPECT_DOUBLE_EQ(table[3][k], table[3][31 - k]);
    EXPECT_TRUE(oversampling_table(8, 8).empty());
    EXPECT_TRUE(oversampling_table(9, 8).empty());
    EXPECT_EQ(oversampling_table(4, 5).front(), table[3]);
}

TEST(PeakMeters, ReadAnImpulseAsItself) {
    test::TempDir dir;
    std::vector<float> samples(3000, 0.0f);
    samples[1500] = 1.0f;
    auto path = float_wav(dir, 1, samples);
    EXPECT_EQ(scan_sample_peak(path, 0, 3000).value(), 1.0);
    EXPECT_DOUBLE_EQ(scan_true_peak(path, 0, 3000).value(), 1.0);
}

TEST(PeakMeters, FindTheOvershootOfAQuarterRateSine) {
    test::TempDir dir;
    // Frames are interleaved, left then right. At a quarter of the sample rate with a 45-degree
    // offset every sample of the loud channel lands on plus or minus sin(pi/4) = 0.7071, while the
    // wave between them reaches 1.
    std::vector<float> samples(2 * 20000);
    for (std::size_t n = 0; n < 20000; ++n) {
        // Left quiet, right the loud sine: the result is the larger channel.
        samples[2 * n] = static_cast<float>(
            0.1 * std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
        samples[2 * n + 1] = static_cast<float>(
            std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
    }
    auto path = float_wav(dir, 2, samples);
    EXPECT_NEAR(scan_sample_peak(path, 0, 20000).value(), 0.7071, 0.0001);
    // The abrupt start and end beside the zeros overshoot to about 1.0116.
    EXPECT_NEAR(scan_true_peak(path, 0, 20000).value(), 1.0116, 0.0005);
    // A range inside the sine has edges of its own, beside the zeros the meter adds.
    EXPECT_NEAR(scan_true_peak(path, 5000, 15000).value(), 1.0116, 0.0005);
}

TEST(PeakMeters, ContinueAcrossReadBlocks) {
    test::TempDir dir;
    // Longer than two 65,536-frame reads, faded in and out so that only a break between blocks
    // could overshoot the steady 0.99998.
    const std::size_t frames = 140000;
    const double fade = 2000;
    std::vector<float> samples(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        // The distance to the nearer end in units of the fade, capped at 1. At frame 1000 it is
        // 0.5, which the raised cosine below turns into a gain of 0.5; from frame 2000 the gain is
        // 1.
        double edge = std::min(
            {1.0, static_cast<double>(n) / fade, static_cast<double>(frames - 1 - n) / fade});
        double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
        samples[n] = static_cast<float>(
            gain * std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
    }
    auto path = float_wav(dir, 1, samples);
    EXPECT_NEAR(scan_true_peak(path, 0, frames).value(), 0.99998, 0.00002);
}

TEST(PeakMeters, SeeOvershootsWhereReadBlocksMeet) {
    test::TempDir dir;
    // A short burst straddling frame 65,536, where the first read ends.
    std::vector<float> samples(70000, 0.0f);
    // Twelve frames, six on each side of the join, so the interpolation near it needs samples from
    // both reads.
    for (std::size_t n = 65530; n < 65542; ++n) {
        samples[n] = static_cast<float>(
            std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
    }
    auto path = float_wav(dir, 1, samples);
    EXPECT_NEAR(scan_sample_peak(path, 0, 70000).value(), 0.7071, 0.0001);
    EXPECT_GT(scan_true_peak(path, 0, 70000).value(), 0.95);
}

TEST(PeakMeters, IgnoreNanAndInfinity) {
    test::TempDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples(400, 0.0f);
    samples[100] = 0.5f;
    samples[200] = inf;
    samples[201] = -inf;
    samples[300] = std::nanf("");
    auto path = float_wav(dir, 1, samples);
    EXPECT_EQ(scan_sample_peak(path, 0, 400).value(), 0.5);
    double true_peak = scan_true_peak(path, 0, 400).value();
    // One infinite or NaN sample let into the filter would spoil the points around it, so the
    // result must be finite and still at least the 0.5 of the ordinary sample.
    EXPECT_TRUE(std::isfinite(true_peak));
    EXPECT_GE(true_peak, 0.5);
}

TEST(PeakMeters, ReturnZeroForEmptyRanges) {
    test::TempDir dir;
    auto path = float_wav(dir, 1, {0.5f, 0.5f});
    EXPECT_EQ(scan_sample_peak(path, 1, 1).value(), 0.0);
    // A range whose end lies before its start counts as empty, not as an error.
    EXPECT_EQ(scan_true_peak(path, 2, 1).value(), 0.0);
}

TEST(PeakMeters, ScaleIntegerSamples) {
    test::TempDir dir;
    // Two stereo frames, (100, -32768) and (16384, 5). Frame 1 alone therefore peaks at 16384 /
    // 32768 = 0.5, and a range up to frame 5 runs past the end.
    const std::vector<std::int32_t> samples{100, -32768, 16384, 5};
    auto path = dir / "int.wav";
    test::wav_file({}, test::int_samples(samples, 16, 2, test::Order::Little)).write_to(path);
    EXPECT_EQ(scan_sample_peak(path, 0, 2).value(), 1.0);  // -32768 counts as full scale
    EXPECT_EQ(scan_sample_peak(path, 1, 2).value(), 0.5);
    auto past_end = scan_sample_peak(path, 0, 5);
    ASSERT_FALSE(past_end);
    EXPECT_EQ(past_end.error().detail(), "the file ends before the track does");
}

}  // namespace
}  // namespace sondrel
