/*
 * Drives apply_edit with the different ReviewEdit kinds and checks the selection, cut positions,
 * flags, refusal messages and undo stack that result. The reviews come from made-up analyses
 * passed to review_from_analysis, so no audio is read; secs turns seconds into frames. Two rules
 * recur in the tests: a change to the sides adds one undo step, while a move of the selection, a
 * refusal or an edit without effect adds none, and a cut keeps a margin of one second from the
 * markers next to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/review/review.hpp"
#include "core/review/review_fixture.hpp"

namespace sondrel {
namespace review_edits_test {
using test::analysis_of;
using test::default_options;
using test::kRate;
using test::recording_of;
using test::secs;
using test::SidePlan;

// Turns the outcome into text, "ok" or the error message, so that success and refusal fit the same
// kind of check. The edit really is applied to the review passed in.
std::string refusal(Review& review, const ReviewEdit& edit) {
    auto done = apply_edit(review, edit);
    return done ? std::string("ok") : done.error().message();
}

std::vector<std::uint64_t> cut_frames(const SideState& side) {
    std::vector<std::uint64_t> frames;
    for (const CutState& cut : side.cuts) frames.push_back(cut.frame);
    return frames;
}

// Both sides lie in the same recording, A from 1 to 40 seconds with one cut, and B from 45 to 90
// without cuts.
Review two_side_review() {
    return review_from_analysis(
        analysis_of({recording_of(secs(100))}, {SidePlan{"A", 0, secs(1), secs(40), {secs(20)}},
                                                SidePlan{"B", 0, secs(45), secs(90), {}}}),
        default_options());
}

TEST(ReviewEdits, SelectionMovesBetweenSidesAndMarkers) {
    Review review = two_side_review();
    struct Step {
        ReviewEdit edit;
        std::size_t side;
        Selection selection;
    };
    // The steps run on one review, so each row starts where the row before it ended and their
    // order matters. Within a side the selection stops at the start and the end, but moving
    // between sides wraps round: the side before the first is the last. Changing sides puts the
    // selection on the start marker.
    std::vector<Step> steps = {
        {ReviewEdit::SelectPrev{}, 0, Selection::start()},
        {ReviewEdit::SelectNext{}, 0, Selection::cut_at(0)},
        {ReviewEdit::SelectNext{}, 0, Selection::end()},
        {ReviewEdit::SelectNext{}, 0, Selection::end()},
        {ReviewEdit::SelectPrev{}, 0, Selection::cut_at(0)},
        {ReviewEdit::SelectPrevSide{}, 1, Selection::start()},
        {ReviewEdit::SelectNext{}, 1, Selection::end()},  // no cuts: straight to the end
        {ReviewEdit::SelectPrev{}, 1, Selection::start()},
        {ReviewEdit::SelectNextSide{}, 0, Selection::start()},
        {ReviewEdit::SelectNextSide{}, 1, Selection::start()},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(apply_edit(review, steps[i].edit));
        EXPECT_EQ(review.current_side, steps[i].side);
        EXPECT_EQ(review.selection, steps[i].selection);
    }
    // Moving the selection is not an edit that can be undone.
    EXPECT_TRUE(review.undo_stack.empty());
}

TEST(ReviewEdits, NudgeMovesByMillisecondsWithinBounds) {
    struct Row {
        Selection selection;
        std::int64_t ms;
        std::uint64_t frame;
    };
    // At 44100 frames a second, 10 ms are 441 frames and 1 ms is 44.1. A move that goes too far is
    // clamped, not refused: the start stops at frame 0, the end at the recording's length of 100
    // seconds. INT64_MIN must survive the conversion to frames without overflow and leaves the end
    // at 61, one margin after the cut at 60.
    std::vector<Row> rows = {
        {Selection::cut_at(0), 10, secs(30) + 441},
        {Selection::cut_at(0), -1, secs(30) - 44},  // truncated toward zero
        {Selection::cut_at(0), 1000, secs(31)},
        {Selection::cut_at(0), 100'000, secs(59)},  // one margin short of the next cut
        {Selection::cut_at(1), -100'000, secs(31)},
        {Selection::start(), -100'000, 0},
        {Selection::end(), 100'000, secs(100)},
        {Selection::end(), INT64_MIN, secs(61)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        // A fresh review per row keeps the undo count at one and the frames independent of earlier
        // rows.
        Review review = test::one_side_review();
        review.selection = row.selection;
        ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{row.ms}));
        EXPECT_EQ(selected_frame(review), row.frame);
        EXPECT_EQ(review.undo_stack.size(), 1u);
    }
}

TEST(ReviewEdits, NudgeClearsFlagsAndSkipsEmptyBounds) {
    Review review = review_from_analysis(
        analysis_of(
            {recording_of(secs(100))},
            {SidePlan{"A", 0, secs(1), secs(90), {secs(30), secs(60)}, false, true, {true}}}),
        default_options());
    // No selection is set here because a new review has the start marker selected.
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{10}));
    EXPECT_FALSE(review.sides[0].start_flagged);
    review.selection = Selection::cut_at(0);
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{10}));
    EXPECT_FALSE(review.sides[0].cuts[0].flagged);
    EXPECT_TRUE(review.sides[0].cuts[0].edited);
    EXPECT_EQ(review.undo_stack.size(), 2u);

    // Cuts closer than two margins leave the middle one no room at all.
    review.sides[0].cuts = {
        {secs(30), 1, false, false}, {secs(31), 1, false, false}, {secs(31.5), 1, false, false}};
    review.selection = Selection::cut_at(1);
    // The neighbours at 30 and 31.5 seconds allow nothing below 30 + 1 = 31 or above 31.5 - 1 =
    // 30.5. That range is empty, so the edit succeeds but leaves the cut alone and adds no undo
    // step.
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{10}));
    EXPECT_EQ(review.sides[0].cuts[1].frame, secs(31));
    EXPECT_EQ(review.undo_stack.size(), 2u);

    // A nudge of nothing pushes nothing.
    review.selection = Selection::cut_at(0);
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{0}));
    EXPECT_EQ(review.undo_stack.size(), 2u);
}

TEST(ReviewEdits, SnapsToNeighbouringGaps) {
    struct Row {
        const char* what;
        Selection selection;
        ReviewEdit edit;
        // Replaces the end of the side, so that one fixture can put the same gap inside, close to
        // or beyond the end.
        std::uint64_t side_end;
        std::string result;
        // Where the selected marker must stand afterwards; a refused edit leaves it where it was.
        std::uint64_t frame;
    };
    // The two rows with a moved end aim at the same gap. With the end at 75.5 seconds the gap is
    // still in the side but less than one margin from the end; with the end at 75 it no longer
    // counts as a gap of this side, so the message differs.
    std::vector<Row> rows = {
        {"previous", Selection::cut_at(0), ReviewEdit::SnapPrevGap{}, secs(90), "ok", secs(20)},
        {"next", Selection::cut_at(0), ReviewEdit::SnapNextGap{}, secs(90), "ok", secs(45)},
        {"past the next cut", Selection::cut_at(1), ReviewEdit::SnapPrevGap{}, secs(90),
         "that gap is past the neighbouring marker", secs(60)},
        {"within a margin of the end", Selection::cut_at(1), ReviewEdit::SnapNextGap{}, secs(75.5),
         "that gap is past the neighbouring marker", secs(60)},
        {"outside the side", Selection::cut_at(1), ReviewEdit::SnapNextGap{}, secs(75),
         "no detected gap there", secs(60)},
        {"no cut", Selection::end(), ReviewEdit::SnapNextGap{}, secs(90), "select a cut first",
         secs(90)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Review review = test::one_side_review();
        review.sides[0].end = row.side_end;
        if (std::string(row.what) == "past the next cut") {
            review.sides[0].cuts[0].frame = secs(50);  // the gap at 45 s lies behind the first cut
        }
        review.selection = row.selection;
        EXPECT_EQ(refusal(review, row.edit), row.result);
        EXPECT_EQ(selected_frame(review), row.frame);
        EXPECT_EQ(review.undo_stack.size(), row.result == "ok" ? 1u : 0u);
    }
}

TEST(ReviewEdits, AddCutTakesStrongestFreeGapOrMiddle) {
    // A side without cuts: the strongest gaps (1 s at 30 dB) tie, so the earliest wins.
    Review review =
        review_from_analysis(analysis_of({test::one_side_review().analysis.recordings[0]},
                                         {SidePlan{"A", 0, secs(1), secs(90), {}}}),
                             default_options());
    // Without cuts the side is a single stretch from 1 to 90 seconds, so all of it is open even
    // with the end selected.
    review.selection = Selection::end();
    ASSERT_TRUE(apply_edit(review, ReviewEdit::AddCut{}));
    EXPECT_EQ(cut_frames(review.sides[0]), std::vector<std::uint64_t>{secs(30)});
    const CutState& added = review.sides[0].cuts[0];
    // A cut added by the user has full confidence, counts as edited and needs no flag.
    EXPECT_EQ(added.confidence, 1.0);
    EXPECT_TRUE(added.edited);
    EXPECT_FALSE(added.flagged);
    EXPECT_EQ(review.selection, Selection::cut_at(0));

    // Without gaps it goes to the middle of the stretch.
    Review plain = review_from_analysis(
        analysis_of({recording_of(secs(100))}, {SidePlan{"A", 0, secs(10), secs(20), {}}}),
        default_options());
    // The start is still selected here, and the middle of 10 and 20 seconds is 15.
    ASSERT_TRUE(apply_edit(plain, ReviewEdit::AddCut{}));
    EXPECT_EQ(cut_frames(plain.sides[0]), std::vector<std::uint64_t>{secs(15)});
}

TEST(ReviewEdits, AddCutNeverTakesGapHoldingMarker) {
    // A long deep gap covering the first cut would be the strongest candidate after it.
    Review review = test::one_side_review();
    // The added gap is 12 seconds long and has 40 dB against 30 for the others, yet it contains
    // the cut at 30 and must be passed over. The choice then falls on 45, in the stretch between
    // the selected cut and the one at 60.
    review.analysis.recordings[0].gaps.insert(review.analysis.recordings[0].gaps.begin() + 1,
                                              Gap{28.0, 40.0, 40.0F});
    review.selection = Selection::cut_at(0);
    ASSERT_TRUE(apply_edit(review, ReviewEdit::AddCut{}));
    EXPECT_EQ(cut_frames(review.sides[0]),
              (std::vector<std::uint64_t>{secs(30), secs(45), secs(60)}));
    EXPECT_EQ(review.selection, Selection::cut_at(1));

    // A stretch shorter than two margins whose only gap holds a marker has no room.
    Review tight = test::one_side_review();
    // Cuts at 30 and 31 seconds are one second apart, where a new cut would need a margin on both
    // sides. So the middle is no way out either once the gap from 29.9 to 30.5, which holds the
    // first cut, is ruled out.
    tight.sides[0].cuts[1].frame = secs(31);
    tight.analysis.recordings[0].gaps = {Gap{29.9, 30.5, 40.0F}};
    tight.selection = Selection::cut_at(0);
    EXPECT_EQ(refusal(tight, ReviewEdit::AddCut{}), "no room for a cut there");
    EXPECT_TRUE(tight.undo_stack.empty());
}

TEST(ReviewEdits, AddCutAtKeepsMargins) {
    Review review = test::one_side_review();
    // 100 frames after a cut is far within the margin of 44100 frames. A position too close to the
    // start of the side gets the same refusal.
    EXPECT_EQ(refusal(review, ReviewEdit::AddCutAt{secs(30) + 100}), "no room for a cut there");
    EXPECT_EQ(refusal(review, ReviewEdit::AddCutAt{secs(1)}), "no room for a cut there");
    ASSERT_EQ(refusal(review, ReviewEdit::AddCutAt{secs(45)}), "ok");
    // Cuts stay in order of time, so the new one takes index 1 and the cut at 60 moves up to 2.
    EXPECT_EQ(review.selection, Selection::cut_at(1));
    EXPECT_EQ(cut_frames(review.sides[0]),
              (std::vector<std::uint64_t>{secs(30), secs(45), secs(60)}));
}

TEST(ReviewEdits, DeleteCutSelectsNeighbour) {
    Review review = test::one_side_review();
    EXPECT_EQ(refusal(review, ReviewEdit::DeleteCut{}), "select a cut first");
    review.selection = Selection::cut_at(1);
    ASSERT_EQ(refusal(review, ReviewEdit::DeleteCut{}), "ok");
    // Deleting the last cut in the list selects the one before it. Once no cut is left, the
    // selection goes to the end marker.
    EXPECT_EQ(review.selection, Selection::cut_at(0));
    ASSERT_EQ(refusal(review, ReviewEdit::DeleteCut{}), "ok");
    EXPECT_EQ(review.selection, Selection::end());
    EXPECT_TRUE(review.sides[0].cuts.empty());
    // Two steps for two deletions; the refused first attempt added none.
    EXPECT_EQ(review.undo_stack.size(), 2u);
}

// The two sides differ in recording, end, cuts, start flag and hidden audio, so a test can tell
// what a swap carries across. Both begin with their mapping flagged, and the gaps are centred on
// the planned cuts.
Review swappable_review() {
    std::vector<Gap> gaps_a = {{29.5, 30.5, 30.0F}, {59.5, 60.5, 30.0F}};
    std::vector<Gap> gaps_b = {{19.5, 20.5, 30.0F}, {39.5, 40.5, 30.0F}};
    HiddenAudio hidden{95.0, 98.0, secs(90), secs(98), false};
    return review_from_analysis(
        analysis_of({recording_of(secs(100), gaps_a), recording_of(secs(100), gaps_b, "b.wav")},
                    {SidePlan{"A", 0, 0, secs(90), {secs(30), secs(60)}, true, true, {}, hidden},
                     SidePlan{"B", 1, 0, secs(60), {secs(20), secs(40)}, true}}),
        default_options());
}

TEST(ReviewEdits, SwapSidesReplacesCutsAndUndoesInOneStep) {
    Review review = swappable_review();
    review.selection = Selection::cut_at(1);
    Review before = review;
    ASSERT_EQ(refusal(review, ReviewEdit::SwapSides{0, 1}), "ok");

    const SideState& a = review.sides[0];
    const SideState& b = review.sides[1];
    // The name belongs to the place in the list and stays, while the recording, the bounds and the
    // start flag change over.
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.file_index, 1u);
    EXPECT_EQ(a.end, secs(60));
    EXPECT_FALSE(a.start_flagged);
    EXPECT_TRUE(b.start_flagged);
    EXPECT_EQ(b.file_index, 0u);
    // Cuts are placed anew from the gaps of the recording, not carried over. Side B had cuts at 20
    // and 40 seconds, in the middle of its gaps; after the swap they stand at 20.5 and 40.5, where
    // those gaps end.
    EXPECT_EQ(cut_frames(a), (std::vector<std::uint64_t>{secs(20.5), secs(40.5)}));
    EXPECT_EQ(cut_frames(b), (std::vector<std::uint64_t>{secs(30.5), secs(60.5)}));
    EXPECT_EQ(a.cuts[0].confidence, 1.0);
    // Cuts placed by a swap do not count as edited by hand.
    EXPECT_FALSE(a.cuts[0].edited);
    // A swap also settles the question of which recording belongs to which side, so the flag goes
    // on both.
    EXPECT_FALSE(a.mapping_flagged);
    EXPECT_FALSE(b.mapping_flagged);
    // Hidden audio goes with its recording: the entry of side A is now at index 1.
    EXPECT_FALSE(review.hidden_audio[0]);
    EXPECT_TRUE(review.hidden_audio[1]);
    // The old selection, cut 1, would now point at a cut in another recording.
    EXPECT_EQ(review.selection, Selection::start());

    // A single undo brings back sides, hidden audio and selection together. The refusal of a
    // second one shows that the swap took just one step.
    ASSERT_EQ(refusal(review, ReviewEdit::Undo{}), "ok");
    EXPECT_TRUE(sides_equal(review.sides, before.sides));
    EXPECT_EQ(review.hidden_audio, before.hidden_audio);
    EXPECT_EQ(review.selection, Selection::cut_at(1));
    EXPECT_EQ(refusal(review, ReviewEdit::Undo{}), "nothing to undo");
}

TEST(ReviewEdits, SwapSidesNeedsTwoRecordings) {
    Review single = two_side_review();
    EXPECT_EQ(refusal(single, ReviewEdit::SwapSides{0, 1}),
              "one recording holds every side, so there is nothing to swap");

    // Two sides in one recording swap when a second recording exists.
    Review review = swappable_review();
    review.analysis.recordings.push_back(recording_of(secs(10), {}, "c.wav"));
    // Side B now lies in the same recording as A, from 90 to 99 seconds, so the start frames are
    // what shows that the swap took place.
    review.sides[1].file_index = 0;
    review.sides[1].start = secs(90);
    review.sides[1].end = secs(99);
    review.sides[1].cuts = {};
    ASSERT_EQ(refusal(review, ReviewEdit::SwapSides{1, 0}), "ok");
    EXPECT_EQ(review.sides[0].start, secs(90));
    EXPECT_EQ(review.sides[1].start, 0u);

    Review same = swappable_review();
    // Swapping a side with itself, or with an index that has no side, is accepted but changes
    // nothing and adds no undo step.
    EXPECT_EQ(refusal(same, ReviewEdit::SwapSides{1, 1}), "ok");
    EXPECT_EQ(refusal(same, ReviewEdit::SwapSides{0, 5}), "ok");
    EXPECT_TRUE(same.undo_stack.empty());
}

TEST(ReviewEdits, FinishMappingPushesOnlyWhenFlagged) {
    Review review = swappable_review();
    ASSERT_EQ(refusal(review, ReviewEdit::FinishMapping{}), "ok");
    // Clearing the mapping flags is a change in its own right, so it can be undone.
    EXPECT_EQ(review.undo_stack.size(), 1u);
    EXPECT_FALSE(review.sides[0].mapping_flagged);

    Review plain = test::one_side_review();
    plain.selection = Selection::cut_at(0);
    ASSERT_EQ(refusal(plain, ReviewEdit::Nudge{10}), "ok");
    ASSERT_EQ(refusal(plain, ReviewEdit::FinishMapping{}), "ok");
    // Nothing was flagged, so the one step is still that of the nudge. Had FinishMapping added its
    // own, the undo below would take that back and leave the cut 441 frames off.
    EXPECT_EQ(plain.undo_stack.size(), 1u);
    ASSERT_EQ(refusal(plain, ReviewEdit::Undo{}), "ok");
    EXPECT_EQ(plain.sides[0].cuts[0].frame, secs(30));
    // Undo restores the edited mark along with the frame, so the review counts as untouched again.
    EXPECT_FALSE(has_edits(plain));
}

}  // namespace review_edits_test
}  // namespace sondrel
