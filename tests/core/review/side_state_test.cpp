/*
 * Checks how lists of sides are compared and how a side is named in text. One sample side with two
 * cuts feeds both comparison tests: the first alters one field at a time in a copy and expects the
 * lists to differ, the second puts a NaN into it. The label test needs no sample.
 */
#include "core/review/side_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace sondrel {
namespace {

SideState sample_side() {
    return SideState{"A", 0,     100, 1000, {{400, 0.5, true, false}, {700, 1.0, false, true}},
                     3,   false, true};
}

TEST(SideState, SidesEqualComparesEveryField) {
    std::vector<SideState> base = {sample_side()};
    EXPECT_TRUE(sides_equal(base, base));

    struct Change {
        const char* what;
        std::function<void(SideState&)> apply;
    };
    // Each change must set a value the sample does not hold: cuts[0] starts flagged and unedited,
    // so the last two rows flip those. A new field needs a row here, or a comparison that ignores
    // it goes unnoticed.
    std::vector<Change> changes = {
        {"name", [](SideState& s) { s.name = "B"; }},
        {"file_index", [](SideState& s) { s.file_index = 1; }},
        {"start", [](SideState& s) { s.start = 101; }},
        {"end", [](SideState& s) { s.end = 999; }},
        {"track_count", [](SideState& s) { s.track_count = 4; }},
        {"mapping_flagged", [](SideState& s) { s.mapping_flagged = true; }},
        {"start_flagged", [](SideState& s) { s.start_flagged = false; }},
        {"cut count", [](SideState& s) { s.cuts.pop_back(); }},
        {"cut frame", [](SideState& s) { s.cuts[1].frame = 701; }},
        {"cut confidence", [](SideState& s) { s.cuts[0].confidence = 0.25; }},
        {"cut flagged", [](SideState& s) { s.cuts[0].flagged = false; }},
        {"cut edited", [](SideState& s) { s.cuts[0].edited = true; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        std::vector<SideState> other = base;
        change.apply(other[0]);
        EXPECT_FALSE(sides_equal(base, other));
    }
    EXPECT_FALSE(sides_equal(base, std::vector<SideState>{}));
}

TEST(SideState, NanConfidenceNeverEqualsItself) {
    std::vector<SideState> sides = {sample_side()};
    sides[0].cuts[0].confidence = std::numeric_limits<double>::quiet_NaN();
    // The same list is on both sides of the call, so a shortcut on equal addresses would return
    // true; NaN is unequal even to itself.
    EXPECT_FALSE(sides_equal(sides, sides));
}

TEST(SideState, LabelsNamedAndUnnamedSides) {
    EXPECT_EQ(side_label("A"), "side A");
    EXPECT_EQ(side_label(""), "the recording");
}

}  // namespace
}  // namespace sondrel
