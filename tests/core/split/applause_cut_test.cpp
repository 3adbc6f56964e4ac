#include "core/split/applause_cut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sondrel {
namespace applause_cut_test {

constexpr double kStep = 0.5;
constexpr double kFrom = 100.0;

// Stretches from `kFrom` on, one per character: 'a' applause, 'm' music (little treble), 'w'
// bright sound mixed alike into both channels, '-' no treble at all.
std::vector<TrebleStretch> stretches_of(const std::string& sounds) {
    std::vector<TrebleStretch> stretches;
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const double at = kFrom + kStep * static_cast<double>(k);
        std::optional<Treble> treble;
        if (sounds[k] == 'a') treble = Treble{-4.5F, -0.1F};
        if (sounds[k] == 'm') treble = Treble{-25.0F, -20.0F};
        if (sounds[k] == 'w') treble = Treble{-4.5F, -2.5F};
        stretches.push_back({{at, at + kStep}, treble});
    }
    return stretches;
}

TEST(ApplauseCut, PlacesALostCutBeforeTheLastStretchOfTheLongestRunOfApplause) {
    // The last stretch of a run may already hold the next track's opening. A short run, or
    // another run beside the one taken, leaves the cut a guess; a lone stretch is no applause.
    struct Case {
        const char* name;
        std::string sounds;
        double secs;  // where the cut goes, from kFrom
        DoubtSet doubts;
    };
    const std::vector<Case> cases{
        {"a clear run", "mmmmaaaaaammmm", 4.5, {}},
        {"a short run", "mmmmaammmm", 2.5, {Doubt::weak_gap}},
        {"two runs", "mmaaammmaaaaaamm", 6.5, {Doubt::rival}},
        {"lone stretches", "mamamamam", 0.0, {Doubt::not_found}},
        {"lone stretches and a short run", "mamamammaammm", 4.5, {Doubt::weak_gap}},
        {"no applause", "mmmmmmmmmm", 0.0, {Doubt::not_found}},
        {"bright but alike", "mmwwwwwwmm", 0.0, {Doubt::not_found}},
        {"no treble", "mm------mm", 0.0, {Doubt::not_found}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedCut cut{kFrom, 0.0, true, {Doubt::not_found}};
        place_in_applause(cut, stretches_of(c.sounds), {});
        EXPECT_DOUBLE_EQ(cut.secs, kFrom + c.secs);
        EXPECT_EQ(cut.doubts, c.doubts);
        EXPECT_EQ(cut.flagged, !c.doubts.empty());
        EXPECT_EQ(cut.confidence > 0.0, !c.doubts.has(Doubt::not_found));
    }
}

TEST(ApplauseCut, SearchesTheSnapWindowClearOfTheNeighboursOnlyForCutsFoundNowhere) {
    const PlacementOptions options{};
    const std::vector<PlacedCut> cuts{{50.0, 0.8, false, {}},
                                      {56.0, 0.0, true, {Doubt::not_found}},
                                      {80.0, 0.0, true, {Doubt::not_found, Doubt::moved_apart}}};
    const std::vector<SecsRange> around = applause_search_stretches(cuts, 1, 0.0, 90.0, options);
    ASSERT_FALSE(around.empty());
    EXPECT_GE(around.front().start_secs, 51.0);
    EXPECT_LE(around.back().end_secs, 56.0 + options.snap_window_secs);
    for (std::size_t k = 0; k + 1 < around.size(); ++k) {
        EXPECT_DOUBLE_EQ(around[k].end_secs, around[k + 1].start_secs);
    }
    EXPECT_TRUE(applause_search_stretches(cuts, 0, 0.0, 90.0, options).empty());
    EXPECT_TRUE(applause_search_stretches(cuts, 2, 0.0, 90.0, options).empty());
}

}  // namespace applause_cut_test
}  // namespace sondrel
