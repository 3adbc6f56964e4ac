#include "core/audio/stereo_width.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/split/gap_widths.hpp"
#include "support/audio_bytes.hpp"
#include "support/bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;
constexpr double kSecs = 10.0;
// The sound stops at 4 s and resumes at 6 s.
constexpr double kGapStart = 4.0;
constexpr double kGapEnd = 6.0;

// How the two channels of a stretch of sound are made from noise.
enum class Stereo {
    mono,         // the same noise in both channels
    independent,  // a noise of its own in each channel
    left_only,    // the noise in the left channel, silence in the right
    vertical,     // the same noise in both, with rumble in their difference (a warped record)
};

struct Frame {
    double left = 0.0;
    double right = 0.0;
};

Frame frame_of(Stereo stereo, double a, double b, double t) {
    switch (stereo) {
        case Stereo::mono:
            return {a, a};
        case Stereo::independent:
            return {a, b};
        case Stereo::left_only:
            return {a, 0.0};
        case Stereo::vertical: {
            const double rumble = 0.05 * std::sin(2.0 * std::numbers::pi * 15.0 * t);
            return {a + rumble, a - rumble};
        }
    }
    return {};
}

// A recording of sound made as `before` up to the gap and as `after` from its end, with digital
// silence between.
fs::path stereo_file(const test::TempDir& dir, Stereo before, Stereo after,
                     std::uint16_t channels = 2) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> samples;
    const auto frames = static_cast<std::size_t>(kSecs * kRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double a = noise(random);
        const double b = noise(random);
        Frame frame;
        if (t < kGapStart) frame = frame_of(before, a, b, t);
        if (t >= kGapEnd) frame = frame_of(after, a, b, t);
        samples.push_back(frame.left);
        if (channels == 2) {
            samples.push_back(frame.right);
        }
    }
    const fs::path path = dir / "stereo.wav";
    test::pcm16_wav(channels, kRate, samples).write_to(path);
    return path;
}

// The gap of `stereo_file` with the widths measured around it.
Gap measured_gap(const fs::path& path, double start = kGapStart, double end = kGapEnd) {
    auto reader = open_recording(path);
    EXPECT_TRUE(reader);
    Envelope envelope;
    envelope.hop_secs = static_cast<double>(envelope_window_frames(kRate)) / kRate;
    envelope.levels.assign(static_cast<std::size_t>(kSecs / envelope.hop_secs), -20.0F);
    envelope.duration_secs = kSecs;
    std::vector<bool> silent(envelope.levels.size(), false);
    for (std::size_t w = 400; w < 600; ++w) silent[w] = true;
    std::vector<Gap> gaps{{start, end, 60.0F}};
    const auto widths = measure_stereo_widths(**reader, gap_side_spans(envelope, gaps),
                                              envelope_window_frames(kRate));
    EXPECT_TRUE(widths);
    add_stereo_widths(gaps, envelope.hop_secs, silent, 0, *widths);
    return gaps[0];
}

TEST(StereoWidth, TellsHowWideTheSoundOnEitherSideOfAGapIs) {
    // The width is the power of the channels' difference over their sum's: far below 0 dB for
    // mono, 0 dB for independent channels or a single one. Rumble in the difference, from a warped
    // record, is no width.
    struct Case {
        const char* name;
        Stereo stereo;
        float lowest_db;
        float highest_db;
    };
    for (const Case& c : {Case{"mono", Stereo::mono, -120.0F, -40.0F},
                          Case{"independent channels", Stereo::independent, -0.5F, 0.5F},
                          Case{"left channel only", Stereo::left_only, -0.2F, 0.2F},
                          Case{"mono with vertical rumble", Stereo::vertical, -120.0F, -25.0F}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Stereo other = c.stereo == Stereo::independent ? Stereo::mono : Stereo::independent;
        const Gap gap = measured_gap(stereo_file(dir, c.stereo, other));
        ASSERT_TRUE(gap.before_width_db);
        ASSERT_TRUE(gap.after_width_db);
        EXPECT_GE(*gap.before_width_db, c.lowest_db);
        EXPECT_LE(*gap.before_width_db, c.highest_db);
        // The sound after the gap is measured on its own.
        const float other_width = *gap.after_width_db;
        EXPECT_TRUE(other == Stereo::mono ? other_width < -40.0F : std::abs(other_width) < 0.5F);
    }
}

TEST(StereoWidth, OnlyTwoChannelsAroundALongGapHaveWidths) {
    test::TempDir dir;
    const Gap long_gap = measured_gap(stereo_file(dir, Stereo::mono, Stereo::independent));
    EXPECT_TRUE(long_gap.before_width_db && long_gap.after_width_db);
    // A gap shorter than a second parts no tracks without a listing: not measured.
    const Gap short_gap =
        measured_gap(stereo_file(dir, Stereo::mono, Stereo::independent), 5.2, 6.0);
    EXPECT_FALSE(short_gap.before_width_db || short_gap.after_width_db);
    // A mono recording has no width.
    const Gap mono = measured_gap(stereo_file(dir, Stereo::mono, Stereo::mono, 1));
    EXPECT_FALSE(mono.before_width_db || mono.after_width_db);
}

}  // namespace
}  // namespace sondrel
