#include "core/audio/level_stats.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/audio/level_segments.hpp"

namespace sondrel::level_stats_test {
namespace {

using test::Stretch;

Envelope envelope_of(const std::vector<Stretch>& stretches) {
    return test::envelope_in_windows(stretches);
}

const LevelStats kStats{-60.0F, -20.0F, -48.0F};

TEST(LevelStats, SecondsBecomeWindowCounts) {
    struct Case {
        double secs;
        double hop;
        std::size_t windows;
    };
    for (Case c : {Case{0.03, 0.01, 3},
                   {0.2, 0.01, 20},
                   {0.5, 0.01, 50},
                   {1.0, 0.01, 100},
                   {2.0, 0.01, 200},
                   {0.015, 0.01, 2},
                   {-1.0, 0.01, 0},
                   {1.0, 480.0 / 48000, 100}}) {
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(windows_for_secs(c.secs, c.hop), c.windows);
    }
}

TEST(LevelStats, FloorAndThresholdFollowTheMusic) {
    // Music the majority at -20, one floor second at -60 (every block above -65).
    Envelope envelope = envelope_of({{-20.0F, 1000}, {-60.0F, 100}, {-20.0F, 500}});
    EXPECT_EQ(median_stats(envelope), (LevelStats{-60.0F, -20.0F, -48.0F}));

    // Every block dips below R - 45 into digital silence: the 2nd percentile is the floor.
    Envelope dropout;
    dropout.hop_secs = 0.01;
    for (int block = 0; block < 21; ++block) {
        dropout.levels.insert(dropout.levels.end(), 2, -120.0F);
        dropout.levels.insert(dropout.levels.end(), 8, -70.0F);
        dropout.levels.insert(dropout.levels.end(), 90, -20.0F);
    }
    // Sorted: 42 windows at -120, then -70 from index 42 = round(2099 * 0.02).
    EXPECT_EQ(median_stats(dropout), (LevelStats{-70.0F, -20.0F, -55.0F}));

    EXPECT_EQ(median_stats(Envelope{}), (LevelStats{-120.0F, -120.0F, -130.0F}));
    EXPECT_EQ(reference_stats(Envelope{}), (LevelStats{-120.0F, -120.0F, -130.0F}));
    EXPECT_TRUE(silence_mask(Envelope{}, median_stats(Envelope{})).empty());
}

// Under music at -10 the groove noise of a second at -53 lies only 2 dB above R - 45, and its
// windows flicker a few dB either side: it still sets the floor, not the quiet music at -38. A
// dropout in it, or digital silence, does not.
TEST(LevelStats, GrooveNoiseFlickeringBelowTheLineSetsTheFloor) {
    struct Case {
        const char* name;
        std::vector<float> second;  // repeated to fill the second
        float floor;
    };
    for (const Case& c : {
             Case{"noise flickering 4 dB", {-53.0F, -57.0F}, -53.0F},
             Case{"noise with a dropout", {-53.0F, -57.0F, -53.0F, -57.0F, -120.0F}, -38.0F},
             Case{"digital silence", {-120.0F}, -38.0F},
         }) {
        SCOPED_TRACE(c.name);
        Envelope envelope = envelope_of({{-10.0F, 1500}, {-38.0F, 100}});
        for (std::size_t i = 0; i < 100; ++i) {
            envelope.levels.push_back(c.second[i % c.second.size()]);
        }
        envelope.levels.insert(envelope.levels.end(), 500, -10.0F);
        envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
        const LevelStats stats = median_stats(envelope);
        EXPECT_EQ(stats.reference_db, -10.0F);
        EXPECT_EQ(stats.floor_db, c.floor);
    }
}

TEST(LevelStats, ThresholdTakesTheHighestRuleBelowTheMusic) {
    struct Case {
        float floor;
        float reference;
        float threshold;
    };
    for (Case c : {Case{-60.0F, -20.0F, -48.0F},     // 30 % of the way up
                   Case{-38.0F, -20.0F, -32.0F},     // 6 dB above the floor
                   Case{-35.0F, -20.0F, -30.0F}}) {  // 10 dB below the music
        SCOPED_TRACE(c.floor);
        Envelope envelope = envelope_of({{c.floor, 200}, {c.reference, 300}});
        EXPECT_EQ(level_stats(envelope, {}, c.reference),
                  (LevelStats{c.floor, c.reference, c.threshold}));
    }
}

TEST(LevelStats, ReferenceComesFromTheMusicAboveTheQuietestSecond) {
    // 1.5 s of music after 30 s of noise is too short: R is the median of everything.
    EXPECT_EQ(reference_stats(envelope_of({{-60.0F, 3000}, {-20.0F, 150}})).reference_db, -60.0F);
    // Ten seconds of music set R even when the noise is the majority.
    Envelope longer = envelope_of({{-60.0F, 3000}, {-20.0F, 600}, {-18.0F, 400}});
    EXPECT_EQ(median_stats(longer).reference_db, -60.0F);
    EXPECT_EQ(reference_stats(longer).reference_db, -20.0F);
}

// The music's median is a rank in the total order of every level, as a sorted copy gives it: NaNs
// of negative sign sort below the noise and are none of the music, those of positive sign sort
// above it and are part of it.
TEST(LevelStats, ReferenceIsTheMusicsRankInTheTotalOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float odd;  // every 7th window of the music
        std::size_t quieter;
        std::size_t louder;  // windows at -20 and -18 dB after 30 s of noise at -60
        float reference_db;
    };
    for (Case c : {Case{-nan, 320, 280, -20.0F},    // the louder part a minority of the music
                   Case{nan, 320, 280, -18.0F},     // ... the upper half with the NaNs
                   Case{-nan, 105, 105, -60.0F},    // under two seconds of music: every level's
                   Case{nan, 105, 105, -18.0F}}) {  // over two with the NaNs
        SCOPED_TRACE(testing::Message() << c.odd << " " << c.quieter << " " << c.louder);
        Envelope envelope = envelope_of({{-60.0F, 3000}, {-20.0F, c.quieter}, {-18.0F, c.louder}});
        for (std::size_t w = 3000; w < envelope.levels.size(); w += 7) envelope.levels[w] = c.odd;
        EXPECT_EQ(reference_stats(envelope).reference_db, c.reference_db);
    }
}

TEST(BlockMedian, TakesTheUpperMiddle) {
    EXPECT_EQ(block_median(std::vector<float>{3.0F, 1.0F, 2.0F, 4.0F}), 3.0F);
    EXPECT_EQ(block_median(std::vector<float>{-5.0F}), -5.0F);
}

TEST(SilenceMask, FillsClicksOfUpToThirtyMillisecondsInsideSilence) {
    struct Case {
        const char* levels;  // L loud, S silent
        const char* mask;
    };
    for (Case c : {Case{"SSLLLSS", "1111111"},  // 3 windows: filled
                   Case{"SLLLLS", "100001"},    // 4 windows: kept
                   Case{"LLSSLS", "001111"},    // at window 0: kept
                   Case{"SSLL", "1100"},        // at the end: kept
                   Case{"SL", "10"}}) {
        SCOPED_TRACE(c.levels);
        Envelope envelope;
        envelope.hop_secs = 0.01;
        for (const char* l = c.levels; *l; ++l)
            envelope.levels.push_back(*l == 'L' ? -20.0F : -60.0F);
        std::vector<bool> mask;
        for (const char* m = c.mask; *m; ++m) mask.push_back(*m == '1');
        EXPECT_EQ(silence_mask(envelope, kStats), mask);
    }
    // Exactly at the threshold is not silent.
    Envelope at = envelope_of({{-48.0F, 2}});
    EXPECT_EQ(silence_mask(at, kStats), (std::vector<bool>{false, false}));
}

TEST(RunLengths, CoverTheMaskWithoutHoles) {
    EXPECT_EQ(run_lengths({true, true, false, true}),
              (std::vector<sondrel::Run>{{0, true, 2}, {2, false, 3}, {3, true, 4}}));
    EXPECT_TRUE(run_lengths({}).empty());
}

}  // namespace
}  // namespace sondrel::level_stats_test
