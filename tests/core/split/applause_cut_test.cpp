#include "core/split/applause_cut.hpp"

#include <gtest/gtest.h>

#include <optional>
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
    const PlacementOptions options{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WorkingCut> placed = cut_in_applause(stretches_of(c.sounds));
        const WorkingCut cut = placed.value_or(WorkingCut{kFrom, 0.0, {Doubt::not_found}, true});
        EXPECT_EQ(placed.has_value(), !c.doubts.has(Doubt::not_found));
        EXPECT_DOUBLE_EQ(cut.secs, kFrom + c.secs);
        EXPECT_EQ(cut.doubts, c.doubts);
        EXPECT_EQ(cut_flagged(cut, options), !c.doubts.empty());
        EXPECT_EQ(cut_confidence(cut) > 0.0, !c.doubts.has(Doubt::not_found));
    }
}

Gap silence_at(double middle_secs) {
    return Gap{middle_secs - 1.0, middle_secs + 1.0, 25.0F, false, 0.0, -20.0F, -20.0F};
}

// The treble heard over `asked`: applause over [from, to), music elsewhere.
std::vector<ApplauseAround> heard(std::vector<ApplauseAround> asked, double from, double to) {
    for (ApplauseAround& around : asked) {
        for (TrebleStretch& stretch : around.stretches) {
            const bool applause = stretch.span.start_secs >= from && stretch.span.end_secs <= to;
            stretch.treble = applause ? Treble{-4.5F, -0.1F} : Treble{-25.0F, -20.0F};
        }
    }
    return asked;
}

TEST(ApplauseCut, AsksForTheSnapWindowClearOfTheNeighboursOnlyForBoundariesNearNoGap) {
    // Four listed tracks of 40 s; the boundaries at 40 s and 120 s have their gaps, the one at
    // 80 s none anywhere between them.
    const PlacementOptions options{};
    const std::vector<std::optional<double>> listed{40.0, 40.0, 40.0, 40.0};
    const std::vector<Gap> gaps{silence_at(40.0), silence_at(120.0)};
    const CutPlacement placed = place_cuts(0.0, 160.0, gaps, listed, options);
    ASSERT_EQ(placed.cuts.size(), 3u);
    ASSERT_EQ(placed.applause_asked.size(), 1u);
    const ApplauseAround& asked = placed.applause_asked.front();
    EXPECT_EQ(asked.boundary, 1u);
    EXPECT_DOUBLE_EQ(asked.expected, 80.0);
    ASSERT_FALSE(asked.stretches.empty());
    EXPECT_GE(asked.stretches.front().span.start_secs, placed.cuts[0].secs + 1.0);
    EXPECT_LE(asked.stretches.back().span.end_secs, 80.0 + options.snap_window_secs);
    for (std::size_t k = 0; k + 1 < asked.stretches.size(); ++k) {
        EXPECT_DOUBLE_EQ(asked.stretches[k].span.end_secs,
                         asked.stretches[k + 1].span.start_secs);
        EXPECT_FALSE(asked.stretches[k].treble);
    }
}

}  // namespace applause_cut_test
}  // namespace sondrel
