/*
 * Compares message() with the complete expected sentence for errors from three factories: two take
 * a side label and a count, while of() takes only a kind and has fixed wording. Nothing else about
 * an error is checked.
 */
#include "core/review/review_error.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/review/side_state.hpp"

namespace sondrel {
namespace {

TEST(ReviewError, BuildsEveryText) {
    struct Row {
        ReviewError error;
        const char* text;
    };
    // Counts of 1 sit beside larger ones because the noun follows the number: 1 gives "1 cut", 3
    // gives "3 cuts". An empty name turns the label into "the recording".
    std::vector<Row> rows = {
        {ReviewError::too_many_cuts(side_label("A"), 2), "side A has 2 cuts too many"},
        {ReviewError::too_many_cuts(side_label(""), 1), "the recording has 1 cut too many"},
        {ReviewError::too_few_cuts(side_label("A"), 1), "side A needs 1 more cut"},
        {ReviewError::too_few_cuts(side_label("B2"), 3), "side B2 needs 3 more cuts"},
        {ReviewError::of(ReviewError::Kind::NoGapThere), "no detected gap there"},
        {ReviewError::of(ReviewError::Kind::GapPastMarker),
         "that gap is past the neighbouring marker"},
        {ReviewError::of(ReviewError::Kind::NoCutSelected), "select a cut first"},
        {ReviewError::of(ReviewError::Kind::NoRoom), "no room for a cut there"},
        {ReviewError::of(ReviewError::Kind::NothingToSwap),
         "one recording holds every side, so there is nothing to swap"},
        {ReviewError::of(ReviewError::Kind::NothingToUndo), "nothing to undo"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error.message(), row.text);
}

}  // namespace
}  // namespace sondrel
