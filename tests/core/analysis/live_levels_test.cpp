#include "core/analysis/live_levels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/split/trim.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kHop = 0.01;

// Levels that wander like a record: noise, music with quiet passages, the odd dropout.
std::vector<float> wandering_levels(std::size_t count, std::uint32_t seed, bool dropouts) {
    std::vector<float> levels;
    std::uint32_t state = seed;
    float base = -60.0f;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        if (i % 700 == 0)
            base = (state >> 28) < 6 ? -62.0f : -22.0f + static_cast<float>(state >> 29);
        const float wobble = static_cast<float>((state >> 8) % 1000) / 100.0f - 5.0f;
        float level = base + wobble;
        if (dropouts && (state >> 24) == 7) level = -120.0f;
        levels.push_back(level);
    }
    return levels;
}

Envelope first_windows(const std::vector<float>& levels, std::size_t count) {
    Envelope envelope;
    envelope.levels.assign(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count));
    envelope.hop_secs = kHop;
    envelope.peak = 0.5;
    envelope.duration_secs = static_cast<double>(count) * kHop;
    return envelope;
}

// The statistics, spans and medians kept from snapshot to snapshot are those computed afresh from
// each snapshot, through growth, a snapshot seen twice and a switch to another recording.
TEST(LiveLevels, KeepsWhatAFreshComputationWouldGive) {
    struct Case {
        const char* name;
        std::vector<float> levels;
    };
    const std::vector<Case> cases{
        {"music and noise", wandering_levels(30'000, 1, false)},
        {"with dropouts to digital silence", wandering_levels(30'000, 2, true)},
        {"one second of music in noise",
         [] {
             std::vector<float> levels(3'000, -61.0f);
             for (std::size_t i = 1'000; i < 1'100; ++i) levels[i] = -20.0f;
             return levels;
         }()},
    };
    const std::vector<std::size_t> steps{1, 7, 99, 100, 101, 250, 1'000, 2'999, 3'000, 3'000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveLevels kept;
        // Another recording first, which the first snapshot of this one replaces.
        kept.follow(first_windows(wandering_levels(5'000, 9, false), 5'000));
        std::size_t count = 0;
        for (std::size_t step : steps) {
            count = std::min(count + step, c.levels.size());
            SCOPED_TRACE(count);
            const Envelope envelope = first_windows(c.levels, count);
            kept.follow(envelope);
            const LevelStats stats = reference_stats(envelope);
            ASSERT_EQ(kept.stats(), stats);

            const std::size_t chunk = 100;
            float quietest = std::numeric_limits<float>::infinity();
            for (std::size_t at = 0; at < count; at += chunk) {
                const std::span<const float> levels(envelope.levels);
                quietest =
                    std::min(quietest, median_of(levels.subspan(at, std::min(chunk, count - at))));
            }
            EXPECT_EQ(kept.quietest_second(), quietest);

            const std::vector<bool> silent = silence_mask(envelope, stats);
            EXPECT_EQ(kept.sound_spans(envelope, stats, silent, count, chunk),
                      sound_spans(envelope, stats, silent, 0, count, chunk));
            for (const auto& [from, to] : {std::pair{0.0, 1e9}, std::pair{0.5, 3.0},
                                           std::pair{2.0, 2.0}, std::pair{10.004, 12.5}}) {
                EXPECT_EQ(kept.level_between(from, to), level_between(envelope, from, to));
                EXPECT_EQ(kept.level_between(from, to), level_between(envelope, from, to));
            }
        }
    }
}

// Seconds 0-2 at -60 dB, 2-4 at -30, 4-6 at -60, 6-7 at -30, 7-10 at -60; half a second of -40
// inside 8-9 s.
LiveLevels stepped_levels() {
    std::vector<float> levels(1'000, -60.0f);
    std::fill(levels.begin() + 200, levels.begin() + 400, -30.0f);
    std::fill(levels.begin() + 600, levels.begin() + 700, -30.0f);
    std::fill(levels.begin() + 820, levels.begin() + 870, -40.0f);
    LiveLevels kept;
    kept.follow(first_windows(levels, levels.size()));
    return kept;
}

// The quiet between whole seconds that reach a level: from the range's own start or the end of
// such a second, to the start of the next one or the range's own end; a second the range only
// partly holds is not judged.
TEST(LiveLevels, QuietWithinRunsBetweenTheSecondsThatReachTheLevel) {
    const LiveLevels kept = stepped_levels();
    struct Case {
        double from;
        double to;
        std::vector<TimeSpan> quiet;
    };
    const std::vector<Case> cases{
        {0.0, 10.0, {{0.0, 2.0}, {4.0, 6.0}, {7.0, 10.0}}},
        {1.5, 9.5, {{1.5, 2.0}, {4.0, 6.0}, {7.0, 9.5}}},
        // The seconds holding 3.5 and 6.5 are only partly inside: not judged.
        {3.5, 6.5, {{3.5, 6.5}}},
        {2.0, 4.0, {}},
        {5.0, 5.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.to);
        EXPECT_EQ(kept.quiet_within(c.from, c.to, -35.0f, 0.25), c.quiet);
    }
}

// The second still being recorded: judged once a quarter second of it is in and the range holds
// it whole, up to the last window seen.
TEST(LiveLevels, QuietWithinJudgesTheUnfinishedSecondOnceAQuarterIsIn) {
    struct Case {
        const char* name;
        std::size_t windows;  // after 10 s of noise
        float level;
        double from;
        double to;
        std::vector<TimeSpan> quiet;
    };
    const std::vector<Case> cases{
        {"sound in a tenth of a second", 10, -30.0f, 0.0, 10.1, {{0.0, 10.1}}},
        {"sound in a third of a second", 33, -30.0f, 0.0, 10.33, {{0.0, 10.0}}},
        {"noise in a third of a second", 33, -60.0f, 0.0, 10.33, {{0.0, 10.33}}},
        {"the range starts inside it", 33, -30.0f, 10.1, 10.33, {{10.1, 10.33}}},
        {"the range ends before the last window", 33, -30.0f, 0.0, 10.2, {{0.0, 10.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> levels(1'000, -60.0f);
        levels.insert(levels.end(), c.windows, c.level);
        LiveLevels kept;
        kept.follow(first_windows(levels, levels.size()));
        EXPECT_EQ(kept.quiet_within(c.from, c.to, -35.0f, 0.25), c.quiet);
    }
}

// The quietest of the stretches lying wholly inside a range, one every step.
TEST(LiveLevels, QuietestStretchLiesWhollyInsideTheRange) {
    LiveLevels kept = stepped_levels();
    EXPECT_EQ(kept.quietest_stretch_within(2.0, 4.0, 0.5, 0.1), -30.0f);
    // The -60 dB windows before 2 s and after 4 s reach into no stretch inside.
    EXPECT_EQ(kept.quietest_stretch_within(1.9, 4.1, 0.5, 0.1), -30.0f);
    EXPECT_EQ(kept.quietest_stretch_within(1.7, 4.0, 0.5, 0.1), -60.0f);
    // Half a second at -40 dB in the -60 groove: the stretch that holds it all is at -40.
    EXPECT_EQ(kept.quietest_stretch_within(8.1, 8.8, 0.5, 0.1), -40.0f);
    EXPECT_EQ(kept.quietest_stretch_within(3.0, 3.3, 0.5, 0.1),
              std::numeric_limits<float>::infinity());
}

// One level per second of 100 windows, wobbling by 1 dB from window to window.
LiveLevels seconds_at(const std::vector<float>& medians) {
    std::vector<float> levels;
    for (const float median : medians) {
        for (int i = 0; i < 100; ++i) levels.push_back(median + (i % 2 == 0 ? 1.0f : -1.0f));
    }
    LiveLevels kept;
    kept.follow(levels, kHop);
    return kept;
}

// Where sound ends in seconds of the given medians, searched from `from` to their end.
struct SoundEndCase {
    const char* name;
    std::vector<float> medians;
    double from;
    std::optional<double> sound_end;
};

template <typename SoundEnd>
void expect_sound_ends(const std::vector<SoundEndCase>& cases, SoundEnd sound_end) {
    for (const SoundEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveLevels kept = seconds_at(c.medians);
        EXPECT_EQ(sound_end(kept, c.from, static_cast<double>(c.medians.size())), c.sound_end);
    }
}

// Faint sound in steady noise: a run of seconds whose median lies above the noise measured over
// the range's first seconds, by a fixed margin or by a multiple of the noise's own spread. The
// sound ends with the last run whose median is up.
TEST(LiveLevels, FaintSoundIsARunAboveTheNoiseOfTheFirstSeconds) {
    constexpr FaintSound kFaint{
        .reference_secs = 3, .run_secs = 3, .above_db = 0.5f, .spreads = 3.0f};
    const std::vector<SoundEndCase> cases{
        {"steady noise", {-61, -61, -61, -61, -61, -61, -61, -61, -61}, 0.0, std::nullopt},
        {"a run 1 dB up", {-61, -61, -61, -61, -60, -60, -60, -61, -61}, 0.0, 8.0},
        {"one second up is no run", {-61, -61, -61, -61, -60, -61, -61, -61}, 0.0, std::nullopt},
        {"a run a few tenths up", {-61, -61, -61, -60.7f, -60.7f, -60.7f, -61}, 0.0, std::nullopt},
        {"the last run counts", {-61, -61, -61, -60, -60, -60, -61, -61, -60, -60, -60}, 0.0, 11.0},
        // The noise wanders by 0.5 dB from second to second: 1 dB is within its spread.
        {"a run 1 dB up in wavering noise",
         {-61, -60.5f, -61.5f, -60, -60, -60, -61},
         0.0,
         std::nullopt},
        // A fade's tail at the start raises the noise's level only by its share.
        {"a fade's tail first", {-50, -61, -61, -60, -60, -60}, 0.0, 6.0},
        // The seconds before the range's start are not its noise.
        {"the noise measured from the start",
         {-70, -70, -70, -61, -61, -61, -61, -61, -61},
         3.0,
         std::nullopt},
        {"too short to tell", {-61, -61, -61, -60, -60}, 0.0, std::nullopt},
    };
    expect_sound_ends(cases, [&](const LiveLevels& kept, double from, double end) {
        return kept.last_faint_sound(from, end, kFaint);
    });
}

// Sound just begun: the last single second, from a given time on, lying both above the noise
// measured over the range's first seconds (as for a run) and over a known line.
TEST(LiveLevels, FindsTheLastSecondAboveTheNoiseAndALine) {
    constexpr FaintSound kFaint{
        .reference_secs = 3, .run_secs = 3, .above_db = 0.5f, .spreads = 3.0f};
    const std::vector<SoundEndCase> cases{
        {"steady noise", {-61, -61, -61, -61, -61, -61, -61}, 3.0, std::nullopt},
        {"one second over both", {-61, -61, -61, -61, -61, -59.5f, -61}, 4.0, 6.0},
        {"the last such second", {-61, -61, -61, -59.5f, -61, -59.5f, -61}, 3.0, 6.0},
        {"over the noise, under the line", {-61, -61, -61, -61, -60.5f, -61}, 3.0, std::nullopt},
        // The noise wanders by 1.5 dB from second to second: 1.2 dB is within its spread.
        {"over the line, within wavering noise",
         {-61, -59.5f, -62.5f, -61, -59.8f, -61},
         3.0,
         std::nullopt},
        {"before the time judged from", {-61, -61, -61, -59, -61, -61, -61}, 4.0, std::nullopt},
        {"a second measuring the noise is not judged", {-59, -61, -61, -61}, 0.0, std::nullopt},
        {"too short to tell", {-61, -59}, 0.0, std::nullopt},
    };
    expect_sound_ends(cases, [&](const LiveLevels& kept, double from, double end) {
        return kept.last_faint_second(0.0, end, from, -59.0f, kFaint);
    });
}

// The newest second counts before its one-second block is whole: 6.7 s of noise, then 1 s up.
TEST(LiveLevels, JudgesTheNewestSecondWhereverTheBlocksFall) {
    constexpr FaintSound kFaint{
        .reference_secs = 3, .run_secs = 3, .above_db = 0.5f, .spreads = 3.0f};
    std::vector<float> levels;
    for (int i = 0; i < 670; ++i) levels.push_back(i % 2 == 0 ? -60.0f : -62.0f);
    levels.insert(levels.end(), 100, -58.0f);
    LiveLevels kept;
    kept.follow(levels, kHop);
    const std::optional<double> newest = kept.last_faint_second(0.0, 7.7, 4.0, -59.0f, kFaint);
    ASSERT_TRUE(newest);
    EXPECT_NEAR(*newest, 7.7, 1e-9);
    // Not where the range stops short of it.
    EXPECT_EQ(kept.last_faint_second(0.0, 7.0, 4.0, -59.0f, kFaint), std::nullopt);
}

// Sound over a known line: the last run of seconds whose median reaches it, wherever in the range
// it lies, ending with the run's last second that reaches the line.
TEST(LiveLevels, FindsTheLastRunOfSecondsOverALine) {
    const std::vector<SoundEndCase> cases{
        {"steady noise under the line", {-61, -61, -61, -61, -61, -61}, 0.0, std::nullopt},
        {"a run at the range's start", {-58, -58, -58, -61, -61, -61}, 0.0, 3.0},
        {"ends with its last second up", {-61, -58, -61, -58, -61, -61}, 0.0, 4.0},
        {"one second up is no run", {-61, -61, -58, -61, -61, -61}, 0.0, std::nullopt},
        {"the last run counts", {-58, -58, -58, -61, -61, -58, -58, -61}, 0.0, 7.0},
        {"seconds before the range are left out",
         {-58, -58, -58, -61, -61, -61},
         2.0,
         std::nullopt},
        {"too short to tell", {-58, -58}, 0.0, std::nullopt},
    };
    expect_sound_ends(cases, [](const LiveLevels& kept, double from, double end) {
        return kept.last_run_end_above(from, end, -59.0f, 3);
    });
}

// The faint tail of a sound runs on from the second holding its end while each second stays above
// the noise after it, measured over the seconds of the range in the groove (a lifted needle's
// quiet under -71 dB is none of it), by a fixed margin or by a multiple of its own spread.
TEST(LiveLevels, FindsWhereAFaintTailDiesIntoTheNoise) {
    constexpr FaintSound kFaint{
        .reference_secs = 3, .run_secs = 3, .above_db = 0.5f, .spreads = 3.0f};
    const std::vector<SoundEndCase> cases{
        {"a tail dying into steady noise", {-55, -58, -60, -61, -61, -61, -61, -61}, 0.0, 3.0},
        {"from the first whole second of the range", {-55, -58, -61, -61, -61, -61}, 0.5, 2.0},
        {"no whole second up", {-55, -61, -61, -61, -61, -61}, 0.5, std::nullopt},
        {"steady noise", {-61, -61, -61, -61, -61, -61}, 0.0, std::nullopt},
        // Sound after a quiet second is no tail of the sound before.
        {"a later run is no tail", {-61, -61, -60, -60, -60, -61, -61, -61}, 0.0, std::nullopt},
        // The noise wanders by 0.5 dB from second to second: 1 dB is within its spread.
        {"a second 1 dB up in wavering noise",
         {-60, -61.5f, -60.5f, -61, -61.5f, -60.5f, -61},
         0.0,
         std::nullopt},
        {"the lifted needle's quiet is no noise", {-58, -61, -61, -80, -80, -80, -80}, 0.0, 1.0},
        {"too few seconds in the groove to tell", {-58, -61, -80, -80, -80}, 0.0, std::nullopt},
    };
    expect_sound_ends(cases, [&](const LiveLevels& kept, double from, double end) {
        return kept.faint_tail_end(from, end, -71.0f, kFaint);
    });
}

// The last second near a level is found where a run of such seconds lasts long enough: a shorter
// run is passed over for an earlier one.
TEST(LiveLevels, FindsTheLastSecondNearALevelEndingALongEnoughRun) {
    struct Case {
        const char* name;
        std::vector<float> medians;
        double min_run_secs;
        std::optional<double> end;
    };
    const std::vector<Case> cases{
        {"any second", {-20, -80, -79, -20, -81, -20}, 0.0, 5.0},
        {"a run of two", {-20, -80, -79, -20, -81, -20}, 2.0, 3.0},
        {"a run of two within 3 dB only", {-20, -80, -75, -20, -81, -20}, 2.0, std::nullopt},
        {"no run long enough", {-20, -80, -79, -20, -81, -20}, 3.0, std::nullopt},
        {"a run at the range's end", {-20, -81, -80, -80}, 3.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveLevels kept = seconds_at(c.medians);
        const double end = static_cast<double>(c.medians.size());
        EXPECT_EQ(kept.last_second_near(0.0, end, -80.0f, 3.0f, c.min_run_secs), c.end);
    }
}

// The spread of a stretch is the distance between the quartiles of its levels, so that a click or
// two leaves it as it is; where a level holds is found window by window, past the whole seconds.
TEST(LiveLevels, TellsASecondsSpreadAndWhereALevelHolds) {
    std::vector<float> levels;
    // 1.5 s at a steady -80 dB, then 1.5 s wobbling by 1 dB around -52 with a click in each second.
    for (int i = 0; i < 150; ++i) levels.push_back(i % 2 == 0 ? -80.1f : -79.9f);
    for (int i = 0; i < 150; ++i)
        levels.push_back(i % 37 == 0 ? -30.0f : -53.0f + static_cast<float>(i % 3));
    LiveLevels kept;
    kept.follow(levels, kHop);
    EXPECT_NEAR(kept.spread_between(0.0, 1.0), 0.2f, 1e-4f);
    EXPECT_NEAR(kept.spread_between(2.0, 3.0), 2.0f, 1e-4f);
    // Half quiet, half groove.
    EXPECT_GT(kept.spread_between(1.0, 2.0), 20.0f);
    EXPECT_TRUE(std::isnan(kept.spread_between(1.0, 1.0)));
    EXPECT_TRUE(std::isnan(kept.spread_between(3.0, 4.0)));

    EXPECT_NEAR(kept.level_holds_until(1.0, 3.0, -80.0f, 3.0f), 1.5, 1e-9);
    EXPECT_NEAR(kept.level_holds_until(0.0, 1.2, -80.0f, 3.0f), 1.2, 1e-9);
    EXPECT_NEAR(kept.level_holds_until(1.0, 3.0, -60.0f, 3.0f), 1.0, 1e-9);
}

}  // namespace
}  // namespace sondrel
