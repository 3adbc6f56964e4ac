#include "core/split/mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sondrel {
namespace {

Gap gap(double start, double end, float depth = 30.0F) {
    Gap g{};
    g.start = start;
    g.end = end;
    g.depth = depth;
    return g;
}

std::vector<std::pair<double, double>> spans(const std::vector<Gap>& gaps) {
    std::vector<std::pair<double, double>> out;
    for (const Gap& g : gaps) out.emplace_back(g.start, g.end);
    return out;
}

TimeSpan lift(double start, double end) {
    return TimeSpan{start, end};
}

using Gaps = std::vector<Gap>;
using Lifts = std::vector<TimeSpan>;
using Spans = std::vector<std::pair<double, double>>;
using Durations = std::vector<std::optional<double>>;
using Counts = std::vector<std::uint64_t>;

TEST(SideMapping, CollectsDurationsOnlyWhenAllAreListed) {
    EXPECT_EQ(collect_durations(Durations{1.0, 2.5}), (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(collect_durations(Durations{1.0, std::nullopt, 2.0}), std::nullopt);
    EXPECT_EQ(collect_durations(Durations{}), std::vector<double>{});
}

TEST(SideMapping, SwapsRecordingsOnlyForAClearGain) {
    struct Row {
        const char* name;
        std::vector<double> recordings;
        Durations sides;
        std::vector<std::size_t> assignment;
    };
    const Row rows[] = {
        {"gain of 200 s", {1200, 1080}, {1090, 1190}, {1, 0}},
        {"gain of 2 s", {600, 602}, {601, 600}, {0, 1}},
        {"gain of exactly 5 s", {100, 105}, {102.5, 100}, {1, 0}},
        {"gain just under 5 s", {100, 105}, {102.49, 100}, {0, 1}},
        {"a side without length", {1200, 1080}, {std::nullopt, 1190}, {0, 1}},
        {"three recordings", {900, 1500, 1200}, {1510, 1190, 905}, {2, 0, 1}},
        {"equal lengths keep their order", {500, 500}, {500, 500}, {0, 1}},
        {"none", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sorted_gap_candidates(row.recordings, row.sides), row.assignment);
    }
}

TEST(SideMapping, ChoosesBoundaryGapsByListedLengths) {
    struct Row {
        const char* name;
        std::vector<Gap> gaps;
        double start;
        double end;
        Durations sides;
        Spans chosen;
    };
    const Row rows[] = {
        {"longer gap outside the window loses",
         {gap(1190, 1196), gap(1300, 1310)},
         0,
         2400,
         {1200, 1200},
         {{1190, 1196}}},
        {"equally long gaps: the nearer wins",
         {gap(1150, 1154), gap(1216, 1220)},
         0,
         2400,
         {1200, 1200},
         {{1216, 1220}}},
        {"equal in length and distance: the later wins",
         {gap(1188, 1192), gap(1208, 1212)},
         0,
         2400,
         {1200, 1200},
         {{1208, 1212}}},
        {"nothing near: the longest later gap",
         {gap(100, 103), gap(2000, 2010)},
         0,
         2400,
         {1200, 1200},
         {{2000, 2010}}},
        {"gaps touching the music's ends never count",
         {gap(0, 5), gap(2395, 2400)},
         0,
         2400,
         {1200, 1200},
         {}},
        {"no later gap: the boundary is skipped",
         {gap(1500, 1510)},
         0,
         3000,
         {1000, 1000, 1000},
         {{1500, 1510}}},
        {"proportional inside the trimmed music",
         {gap(405, 410), gap(610, 615)},
         10,
         1010,
         {400, 600},
         {{405, 410}}},
        {"three sides",
         {gap(590, 600), gap(1190, 1195), gap(1210, 1212)},
         0,
         1800,
         {600, 600, 600},
         {{590, 600}, {1190, 1195}}},
        {"one side", {gap(500, 510)}, 0, 1000, {1000}, {}},
        {"no sides", {gap(500, 510)}, 0, 1000, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Counts counts(row.sides.size(), 3);
        EXPECT_EQ(spans(map_tracks_to_gaps(row.gaps, row.start, row.end, row.sides, counts)),
                  row.chosen);
    }
}

TEST(SideMapping, FallsBackOnTrackCountsWithoutUsableLengths) {
    // Five equal clusters, two sides of three tracks: the middle cluster has two on each side.
    std::vector<Gap> gaps;
    for (int i = 0; i < 5; ++i) gaps.push_back(gap(100.0 + 200.0 * i, 104.0 + 200.0 * i));
    const Spans middle = {{500, 504}};
    EXPECT_EQ(spans(map_without_durations(gaps, Counts{3, 3})), middle);
    EXPECT_EQ(spans(map_tracks_to_gaps(gaps, 0, 1200, Durations{600, std::nullopt}, Counts{3, 3})),
              middle);
    EXPECT_EQ(spans(map_tracks_to_gaps(gaps, 0, 1200, Durations{0, 0}, Counts{3, 3})), middle);
    // Only candidates inside the music reach the track-count method.
    EXPECT_EQ(spans(map_tracks_to_gaps(gaps, 150, 1200, Durations{std::nullopt, 1}, Counts{3, 3})),
              (Spans{{700, 704}}));
    EXPECT_TRUE(map_tracks_to_gaps(gaps, 0, 1200, Durations{std::nullopt}, Counts{3}).empty());
    EXPECT_TRUE(map_without_durations(gaps, Counts{}).empty());
}

TEST(SideMapping, MergesNearbyGapsIntoClusters) {
    // 1.5 s apart: one cluster spanning both, with the shallower depth; 2.0 s apart: separate.
    const std::vector<Gap> merged =
        map_without_durations(Gaps{gap(10, 12, 40), gap(13.5, 15, 25)}, Counts{1, 1, 1});
    ASSERT_EQ(merged.size(), 1U);
    EXPECT_EQ(merged[0].start, 10);
    EXPECT_EQ(merged[0].end, 15);
    EXPECT_EQ(merged[0].depth, 25.0F);
    EXPECT_EQ(spans(map_without_durations(Gaps{gap(13, 15), gap(10, 11)}, Counts{1, 1, 1})),
              (Spans{{10, 11}, {13, 15}}));
}

TEST(SideMapping, WeighsClustersByLengthAndDepth) {
    // Two sides of one track each: both clusters deviate equally, so the stronger one wins.
    // A 3 s gap at 30 dB (strength 3) beats a 5 s gap at 10 dB (strength 2.5).
    EXPECT_EQ(
        spans(map_without_durations(Gaps{gap(100, 105, 10), gap(300, 303, 30)}, Counts{1, 1})),
        (Spans{{300, 303}}));
    // At 0 dB a gap weighs nothing (ln 0.01), so even a long one loses to a deep short one.
    EXPECT_EQ(
        spans(map_without_durations(Gaps{gap(100, 150, 0), gap(300, 300.5, 20)}, Counts{1, 1})),
        (Spans{{300, 300.5}}));
    // Equal scores keep the later cluster for the last boundary.
    EXPECT_EQ(spans(map_without_durations(Gaps{gap(100, 103), gap(300, 303)}, Counts{1, 1})),
              (Spans{{300, 303}}));
}

TEST(SideMapping, PlacesSeveralBoundariesByTrackCounts) {
    // Sides of 2, 3 and 1 tracks: 1 gap inside side A, 2 inside B, none inside C.
    std::vector<Gap> gaps;
    for (int i = 0; i < 5; ++i) gaps.push_back(gap(100.0 * (i + 1), 100.0 * (i + 1) + 3));
    EXPECT_EQ(spans(map_without_durations(gaps, Counts{2, 3, 1})), (Spans{{200, 203}, {500, 503}}));
    // Fewer clusters than boundaries: all of them.
    EXPECT_EQ(spans(map_without_durations(Gaps{gap(100, 103)}, Counts{2, 3, 1})),
              (Spans{{100, 103}}));
}

TEST(SideMapping, TakesTheNeedleLiftsWhenEveryFlipHasOne) {
    struct Row {
        const char* name;
        Durations sides;
        Counts counts;
        Lifts lifts;
        Spans chosen;
    };
    // Long gaps inside the sides, short ones at the flips: only the lifts tell them apart.
    const Gaps gaps{gap(300, 340), gap(600, 612), gap(900, 940), gap(1200, 1212), gap(1500, 1540)};
    const Row rows[] = {
        {"no lengths, misleading counts",
         {std::nullopt, std::nullopt, std::nullopt},
         {3, 1, 3},
         {lift(603, 609), lift(1204, 1210)},
         {{600, 612}, {1200, 1212}}},
        {"one length missing",
         {600, 600, std::nullopt},
         {2, 2, 2},
         {lift(603, 609), lift(1204, 1210)},
         {{600, 612}, {1200, 1212}}},
        {"every length listed, the lifts beyond their reach",
         {900, 450, 450},
         {2, 2, 2},
         {lift(603, 609), lift(1204, 1210)},
         {{600, 612}, {1200, 1212}}},
        {"a lift outside the music does not count: the lengths choose",
         {600, 600, 600},
         {2, 2, 2},
         {lift(1, 5), lift(1204, 1210)},
         {{600, 612}, {1200, 1212}}},
        {"a lift heard broken by a click stands for its flip",
         {std::nullopt, std::nullopt, std::nullopt},
         {1, 1, 1},
         {lift(603, 609), lift(1204, 1290)},
         {{600, 612}, {1204, 1290}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(spans(map_tracks_to_gaps(gaps, 10, 1800, row.sides, row.counts, row.lifts)),
                  row.chosen);
    }
}

TEST(SideMapping, ChoosesGapsHoldingANeedleLiftFirst) {
    // Listed lengths: the lifted gap wins its window though shorter; the other boundary, without
    // a lift, keeps the longest gap near it.
    EXPECT_EQ(spans(map_tracks_to_gaps(
                  Gaps{gap(560, 575), gap(590, 620), gap(1190, 1195), gap(1210, 1212)}, 0, 1800,
                  Durations{600, 600, 600}, Counts{3, 3, 3}, Lifts{lift(562, 570)})),
              (Spans{{560, 575}, {1190, 1195}}));
    // Track counts: two tracks on side A ask for the 40 s gap, the lift wins.
    EXPECT_EQ(spans(map_without_durations(Gaps{gap(100, 103), gap(300, 310), gap(500, 540)},
                                          Counts{2, 1}, Lifts{lift(302, 308)})),
              (Spans{{300, 310}}));
    // A lift in one of the gaps joined into a cluster makes the cluster lifted.
    EXPECT_EQ(spans(map_without_durations(
                  Gaps{gap(100, 103), gap(300, 310), gap(311, 320), gap(500, 540)}, Counts{2, 1},
                  Lifts{lift(312, 318)})),
              (Spans{{300, 320}}));
}

TEST(SideMapping, AvoidsSidesFarShorterThanTheirListedLength) {
    struct Row {
        const char* name;
        Durations sides;
        Spans chosen;
    };
    // One track a side; a 30 s pause inside side A outweighs the flip's 10 s gap by counts alone.
    const Gaps gaps{gap(500, 530), gap(810, 820), gap(1330, 1340)};
    const Row rows[] = {
        {"side A listed", {800, std::nullopt, std::nullopt}, {{810, 820}, {1330, 1340}}},
        {"side C listed", {std::nullopt, std::nullopt, 1000}, {{500, 530}, {810, 820}}},
        {"short by less than a quarter: the counts decide",
         {640, std::nullopt, std::nullopt},
         {{500, 530}, {1330, 1340}}},
        {"a side may run long", {400, std::nullopt, std::nullopt}, {{500, 530}, {1330, 1340}}},
        {"no lengths", {std::nullopt, std::nullopt, std::nullopt}, {{500, 530}, {1330, 1340}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(spans(map_tracks_to_gaps(gaps, 0, 2000, row.sides, Counts{1, 1, 1})), row.chosen);
    }
}

}  // namespace
}  // namespace sondrel
