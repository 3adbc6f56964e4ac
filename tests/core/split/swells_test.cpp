#include "core/split/swells.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/audio/level_segments.hpp"

namespace sondrel {
namespace {

using test::Stretch;

std::vector<float> levels_of(const std::vector<Stretch>& stretches) {
    return test::envelope_in_windows(stretches).levels;
}

// Chunks of ten windows, a chunk apart, swell where their median lies 4 dB over -60 dB noise.
constexpr SwellRule kWholeChunks{10, 10, 4.0F};

TEST(SwellRuns, JoinSwellingChunksInARow) {
    const std::vector<float> levels =
        levels_of({{-60.0F, 30}, {-55.0F, 30}, {-60.0F, 10}, {-50.0F, 20}, {-57.0F, 10}});
    EXPECT_EQ(swell_runs(levels, 0, levels.size(), -60.0F, kWholeChunks),
              (std::vector<SwellRun>{{30, 60}, {70, 90}}));
    // A chunk must end by `to`: the last swell is cut short, the first is not sought before `from`.
    EXPECT_EQ(swell_runs(levels, 40, 85, -60.0F, kWholeChunks),
              (std::vector<SwellRun>{{40, 60}, {70, 80}}));
    EXPECT_TRUE(swell_runs(levels, 0, levels.size(), -50.0F, kWholeChunks).empty());
}

// A slow swell climbs out of the noise a little at a time: its rise is where the run of swelling
// chunks leading up to a point begins, and the point itself when the chunk before it is noise.
TEST(SwellRise, FindsWhereTheSwellLeadingUpToAPointBegins) {
    const std::vector<float> levels =
        levels_of({{-60.0F, 40}, {-58.0F, 20}, {-57.0F, 20}, {-56.0F, 20}, {-40.0F, 20}});
    const SwellRule rule{10, 10, 1.5F};
    EXPECT_EQ(swell_rise(levels, 0, 100, -60.0F, rule), 40U);
    EXPECT_EQ(swell_rise(levels, 60, 100, -60.0F, rule), 60U);  // sought back to `lowest` only
    EXPECT_EQ(swell_rise(levels, 0, 40, -60.0F, rule), 40U);
    EXPECT_EQ(swell_rise(levels, 35, 40, -60.0F, rule), 40U);  // no chunk fits before it
}

// A fade-in already runs at a point where the second before it lies 4 dB or more over the quietest
// second before that, and the sound goes on from there without leaping 6 dB (seconds of ten
// windows here, judged from window 0 to window 60).
TEST(FadeRunningAt, WhereTheSecondBeforeStandsOverTheNoiseAndTheSoundGoesOnSmoothly) {
    const FadeRule rule{10, 4.0F, 6.0F};
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        bool running;
    };
    for (const Case& c :
         {Case{
              "a fade climbing on", {{-60.0F, 30}, {-58.0F, 20}, {-55.0F, 10}, {-52.0F, 20}}, true},
          Case{"groove noise", {{-60.0F, 80}}, false},
          Case{"a faint lead before music that leaps in",
               {{-60.0F, 30}, {-55.0F, 30}, {-40.0F, 20}},
               false},
          Case{"a rise of 3 dB", {{-60.0F, 50}, {-57.0F, 10}, {-56.0F, 20}}, false},
          Case{"sound at one level, then a little louder", {{-55.0F, 60}, {-52.0F, 20}}, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fade_running_at(levels_of(c.stretches), 0, 60, rule), c.running);
    }
    // Only the sound from `from` on counts as the noise.
    EXPECT_FALSE(fade_running_at(levels_of({{-60.0F, 20}, {-55.0F, 60}}), 20, 60, rule));
    EXPECT_TRUE(fade_running_at(levels_of({{-60.0F, 20}, {-55.0F, 60}}), 0, 60, rule));
}

}  // namespace
}  // namespace sondrel
