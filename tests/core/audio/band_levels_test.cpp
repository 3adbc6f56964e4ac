#include "core/audio/band_levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/util/numeric.hpp"
#include "support/audio_bytes.hpp"
#include "support/bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;

enum class Samples { Mono16, Stereo24, StereoFloat };

// `secs` seconds at `rate` of interleaved samples: rumble, a 20 Hz sine at -37 dB, throughout, and
// from `tone_from` a 1 kHz tone at -57 dB, 20 dB under the rumble, the same in every channel.
std::vector<float> rumble_wave(double secs, double tone_from, std::uint16_t channels,
                               std::uint32_t rate) {
    std::vector<float> wave;
    const auto frames = static_cast<std::size_t>(secs * rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0.02 * std::sin(2.0 * std::numbers::pi * 20.0 * t);
        if (t >= tone_from) x += 0.002 * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        wave.insert(wave.end(), channels, static_cast<float>(x));
    }
    return wave;
}

// The same as a recording.
fs::path rumble_file(const test::TempDir& dir, double secs, double tone_from,
                     Samples kind = Samples::Mono16, std::uint32_t rate = kRate) {
    const std::uint16_t channels = kind == Samples::Mono16 ? 1 : 2;
    const std::vector<float> wave = rumble_wave(secs, tone_from, channels, rate);
    const fs::path path = dir / "rumble.wav";
    if (kind == Samples::StereoFloat) {
        test::wav_file({.tag = 3, .channels = channels, .sample_rate = rate, .container_bits = 32},
                       test::float_samples(wave))
            .write_to(path);
        return path;
    }
    const unsigned bits = kind == Samples::Mono16 ? 16 : 24;
    std::vector<std::int32_t> ints;
    for (float x : wave)
        ints.push_back(
            static_cast<std::int32_t>(std::lround(x * static_cast<float>((1 << (bits - 1)) - 1))));
    test::wav_file({.channels = channels,
                    .sample_rate = rate,
                    .container_bits = static_cast<std::uint16_t>(bits)},
                   test::int_samples(ints, bits, bits / 8, test::Order::Little))
        .write_to(path);
    return path;
}

float median_between(std::span<const float> levels, std::size_t from, std::size_t to) {
    return median_of(levels.subspan(from, to - from));
}

TEST(BandLevels, ANoteUnderTheRumbleStandsOutAboveIt) {
    struct Case {
        const char* name;
        Samples kind;
        std::uint32_t rate;
    };
    for (const Case& c : {Case{"mono 16-bit", Samples::Mono16, 44100},
                          Case{"stereo 24-bit", Samples::Stereo24, 96000},
                          Case{"stereo float", Samples::StereoFloat, 48000}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = rumble_file(dir, 2.0, 1.0, c.kind, c.rate);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader);
        const auto plain = file_envelope(**reader, [](std::uint64_t) { return true; });
        ASSERT_TRUE(plain);
        // In the plain levels the tone is lost under the rumble.
        EXPECT_NEAR(median_between(plain->levels, 100, 150), median_between(plain->levels, 50, 100),
                    0.5);

        const auto band =
            measure_band_levels(**reader, {{50, 150}}, envelope_window_frames(c.rate));
        ASSERT_TRUE(band);
        ASSERT_EQ(band->stretches.size(), 1u);
        const BandStretch& stretch = band->stretches[0];
        EXPECT_EQ(stretch.first, 50u);
        ASSERT_EQ(stretch.levels.size(), 100u);
        const float before = median_between(stretch.levels, 0, 50);
        const float with_tone = median_between(stretch.levels, 50, 100);
        // The tone's level, give or take what the averaging down to the band's rate takes off.
        EXPECT_NEAR(with_tone, -57.0F, 1.5F);
        EXPECT_GT(with_tone - before, 12.0F);
    }
}

TEST(BandLevels, SpansAreJoinedAndEndWithTheRecording) {
    test::TempDir dir;
    auto reader = open_recording(rumble_file(dir, 2.0, 0.0));
    ASSERT_TRUE(reader);
    // 200 windows: overlapping and touching spans become one stretch, one past the end is cut.
    const auto band = measure_band_levels(**reader, {{190, 250}, {15, 30}, {10, 20}, {30, 35}},
                                          envelope_window_frames(kRate));
    ASSERT_TRUE(band);
    ASSERT_EQ(band->stretches.size(), 2u);
    EXPECT_EQ(band->stretches[0].first, 10u);
    EXPECT_EQ(band->stretches[0].levels.size(), 25u);
    EXPECT_EQ(band->stretches[1].first, 190u);
    EXPECT_EQ(band->stretches[1].levels.size(), 10u);

    // The levels up to a window come from the stretch holding the one before it.
    struct Case {
        std::size_t from, to;
        std::size_t first, count;
    };
    for (const Case& c : {Case{0, 35, 10, 25}, Case{20, 30, 20, 10}, Case{0, 11, 10, 1},
                          Case{0, 36, 0, 0}, Case{0, 10, 0, 0}, Case{195, 200, 195, 5}}) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
        const BandLevels::Part part = band->ending_at(c.from, c.to);
        EXPECT_EQ(part.levels.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(part.first, c.first);
            EXPECT_EQ(part.levels.data(), band->stretches[c.first < 100 ? 0 : 1].levels.data() +
                                              (c.first - (c.first < 100 ? 10 : 190)));
        }
    }
    // Seen from a side starting at window 12 of the recording.
    const BandLevels::Part part = BandView{&*band, 12}.ending_at(0, 23);
    EXPECT_EQ(part.first, 0u);
    EXPECT_EQ(part.levels.size(), 23u);
    EXPECT_TRUE(BandView{}.ending_at(0, 23).levels.empty());
}

TEST(BandLevels, GroupsAreMeasuredEachAsOnItsOwn) {
    for (const Samples kind : {Samples::Mono16, Samples::StereoFloat}) {
        SCOPED_TRACE(kind == Samples::Mono16 ? "mono 16-bit" : "stereo float");
        test::TempDir dir;
        auto reader = open_recording(rumble_file(dir, 2.0, 1.0, kind));
        ASSERT_TRUE(reader);
        // The second group overlaps the first and the last one runs past the recording's end: a
        // group is never joined with another, so the filter settles anew for each.
        const std::vector<std::vector<WindowSpan>> groups = {
            {{10, 20}, {30, 35}}, {{18, 40}}, {}, {{190, 250}}};
        const std::uint64_t window_frames = envelope_window_frames(kRate);
        const auto bands = measure_band_groups(**reader, groups, window_frames);
        ASSERT_TRUE(bands);
        ASSERT_EQ(bands->size(), groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            SCOPED_TRACE(i);
            const auto alone = measure_band_levels(**reader, groups[i], window_frames);
            ASSERT_TRUE(alone);
            EXPECT_EQ((*bands)[i], *alone);
        }
        EXPECT_TRUE((*bands)[2].stretches.empty());
        ASSERT_EQ((*bands)[1].stretches.size(), 1u);
        EXPECT_EQ((*bands)[1].stretches[0].first, 18u);
        EXPECT_EQ((*bands)[1].stretches[0].levels.size(), 22u);
    }
}

// While recording, the band levels come from the samples as they arrive, in blocks that end
// anywhere: window by window they are those measured from the same samples in a file.
TEST(BandLevels, SamplesFedBlockByBlockGiveTheLevelsMeasuredFromAFile) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::size_t block;  // samples pushed at a time
    };
    for (const Case& c : {Case{"mono", 1, 44100, 441}, Case{"stereo", 2, 48000, 1001},
                          Case{"stereo at 96 kHz", 2, 96000, 7}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> wave = rumble_wave(1.5, 0.5, c.channels, c.rate);
        const std::uint64_t window_frames = envelope_window_frames(c.rate);
        BandFeed feed = band_feed(c.rate, c.channels, window_frames);
        std::vector<float> fed;
        for (std::size_t at = 0; at < wave.size(); at += c.block) {
            band_feed_push(feed, std::span(wave).subspan(at, std::min(c.block, wave.size() - at)),
                           fed);
        }
        test::TempDir dir;
        const fs::path path = dir / "wave.wav";
        test::wav_file(
            {.tag = 3, .channels = c.channels, .sample_rate = c.rate, .container_bits = 32},
            test::float_samples(wave))
            .write_to(path);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader);
        const auto band = measure_band_levels(**reader, {{0, 150}}, window_frames);
        ASSERT_TRUE(band);
        ASSERT_EQ(band->stretches.size(), 1u);
        // Every window but the last, which waits for the first sample after it.
        const std::vector<float>& measured = band->stretches[0].levels;
        ASSERT_EQ(measured.size(), 150u);
        ASSERT_EQ(fed.size(), 149u);
        EXPECT_EQ(fed, std::vector<float>(measured.begin(), measured.end() - 1));
    }
}

TEST(BandLevels, JoinsMeasuredStretchesKeepingTheFirstLevels) {
    // Stretches of windows filled with one level each; where both hold a window the kept one's
    // level stays, and overlapping or touching stretches become one.
    auto band_of = [](std::vector<std::pair<std::size_t, std::vector<float>>> stretches) {
        BandLevels band;
        for (auto& [first, levels] : stretches) band.stretches.push_back({first, levels});
        return band;
    };
    const BandLevels kept = band_of({{10, {-50, -50, -50}}, {40, {-52, -52}}});
    const BandLevels added = band_of({{12, {-60, -60, -60}}, {20, {-61}}, {42, {-62}}});
    const BandLevels joined = joined_band_levels(kept, added);
    EXPECT_EQ(joined,
              band_of({{10, {-50, -50, -50, -60, -60}}, {20, {-61}}, {40, {-52, -52, -62}}}));
    EXPECT_EQ(joined_band_levels(kept, BandLevels{}), kept);
    EXPECT_EQ(joined_band_levels(BandLevels{}, added), added);
}

}  // namespace
}  // namespace sondrel
