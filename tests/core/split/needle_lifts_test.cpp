/*
 * Checks the search for needle lifts on synthetic recordings. Each row's constant-level segments
 * become an envelope, which is searched with the shared level statistics, and the stretches found
 * are compared in order with the expected start and end seconds.
 */
#include "core/split/needle_lifts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/audio/level_segments.hpp"

namespace sondrel {
namespace needle_lifts_test {

// Music at -20 dB over a floor of -60 dB: a lift lies below -80 dB.
constexpr LevelStats kStats{-60.0F, -20.0F, -48.0F};
// This and the floor below repeat levels held in kStats; change them together, or the segments no
// longer fit the statistics passed to the search.
constexpr float kMusic = -20.0F;
constexpr float kFloor = -60.0F;

using test::envelope_of;
using test::Segment;

using Lifts = std::vector<std::pair<double, double>>;

Lifts spans(const std::vector<TimeSpan>& lifts) {
    Lifts out;
    for (const TimeSpan& lift : lifts) out.emplace_back(lift.start_secs, lift.end_secs);
    return out;
}

TEST(NeedleLifts, FindsLongStretchesFarBelowTheGrooveNoise) {
    struct Row {
        const char* name;
        std::vector<Segment> segments;
        Lifts lifts;
    };
    // Expected times are running sums of segment lengths: the first flip starts at 10 + 4 = 14 s
    // and ends at 14 + 5 = 19 s. A 2.5 s drop is too short, while 4 s suffices.
    const Row rows[] = {
        {"a flip between two sides",
         {{10, kMusic}, {4, kFloor}, {5, -85.0F}, {3, kFloor}, {10, kMusic}},
         {{14, 19}}},
        {"digital silence", {{10, kMusic}, {6, -120.0F}, {10, kMusic}}, {{10, 16}}},
        {"a click while the record is handled",
         {{10, kMusic}, {2, -85.0F}, {0.3, kFloor}, {2, -85.0F}, {10, kMusic}},
         {{10, 14.3}}},
        {"a dropout", {{10, kMusic}, {2.5, -85.0F}, {10, kMusic}}, {}},
        {"a second of groove noise parts two dropouts",
         {{10, kMusic}, {2, -85.0F}, {1, kFloor}, {2, -85.0F}, {10, kMusic}},
         {}},
        {"quiet groove noise between tracks", {{10, kMusic}, {8, -75.0F}, {10, kMusic}}, {}},
        {"two flips",
         {{10, kMusic}, {4, -90.0F}, {10, kMusic}, {5, -90.0F}, {10, kMusic}},
         {{10, 14}, {24, 29}}},
        {"a recording ending with the needle up", {{10, kMusic}, {4, -90.0F}}, {{10, 14}}},
        {"nothing", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Lifts found = spans(find_needle_lifts(envelope_of(row.segments), kStats));
        // A differing count ends the test here, before the loop could index past the shorter list.
        ASSERT_EQ(found.size(), row.lifts.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].first, row.lifts[i].first, 1e-9);
            EXPECT_NEAR(found[i].second, row.lifts[i].second, 1e-9);
        }
    }
}

}  // namespace needle_lifts_test
}  // namespace sondrel
