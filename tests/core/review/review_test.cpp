/*
 * Exercises a review from its creation through edits to its report, and its restoring from saved
 * sides. The tests plan an analysis in frames, turn it into a Review, change the sides directly or
 * through apply_edit(), and then read the flags, bounds, errors or rebuilt report. Part of the
 * state is indexed by side: sides, hidden_audio and listed_durations have to agree, and selection
 * is read relative to current_side. clear_flags() shares the undo stack, where it records a
 * snapshot.
 */
#include "core/review/review.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/review/review_fixture.hpp"

namespace sondrel {
namespace review_test {
using test::analysis_of;
using test::default_options;
using test::kRate;
using test::recording_of;
using test::secs;
using test::SidePlan;

TEST(Review, BuildsSidesFromAnalysis) {
    HiddenAudio hidden{95.0, 98.0, secs(90), secs(98), false};
    // The plan's length flag and lead-in arrive in the review as mapping_flagged and
    // start_flagged, and the two cut flags stay with their cuts by position.
    Analysis analysis = analysis_of(
        {recording_of(secs(100))},
        {SidePlan{"A", 0, 441, secs(90), {secs(30), secs(60)}, true, true, {false, true}, hidden}});
    // A side never holds more cuts than its tracks need.
    analysis.sides[0].cuts.push_back(PlacedCut{80.0, 0.1, true, {}});
    Review review = review_from_analysis(analysis, default_options());

    ASSERT_EQ(review.sides.size(), 1u);
    const SideState& side = review.sides[0];
    EXPECT_EQ(side.name, "A");
    EXPECT_EQ(side.start, 441u);
    EXPECT_EQ(side.end, secs(90));
    EXPECT_EQ(side.track_count, 3u);
    EXPECT_TRUE(side.mapping_flagged);
    EXPECT_TRUE(side.start_flagged);
    ASSERT_EQ(side.cuts.size(), 2u);
    EXPECT_EQ(side.cuts[0].frame, secs(30));
    EXPECT_EQ(side.cuts[1].frame, secs(60));
    EXPECT_EQ(side.cuts[1].confidence, 0.75);
    EXPECT_FALSE(side.cuts[0].flagged);
    EXPECT_TRUE(side.cuts[1].flagged);
    EXPECT_FALSE(side.cuts[1].edited);
    // Hidden audio is held beside the sides, one optional per side in side order, and not inside
    // SideState.
    EXPECT_EQ(review.hidden_audio, std::vector<std::optional<HiddenAudio>>{hidden});
    EXPECT_EQ(review.listed_durations[0].size(), 3u);
    EXPECT_EQ(review.selection, Selection::start());
    EXPECT_FALSE(has_edits(review));
    EXPECT_EQ(review.options.snap_window_secs, 10.0);
}

// A side with n tracks needs n - 1 cuts. Five tracks need 4, so 6 cuts are 2 too many and 3 cuts
// are 1 short; the refusal must name the side and that difference.
TEST(Review, ReportRefusesWrongCutCounts) {
    struct Row {
        std::string name;
        std::size_t tracks;
        std::size_t cuts;
        std::string text;
    };
    std::vector<Row> rows = {
        {"A", 5, 6, "side A has 2 cuts too many"},
        {"A", 5, 3, "side A needs 1 more cut"},
        {"B", 4, 0, "side B needs 3 more cuts"},
        {"", 1, 1, "the recording has 1 cut too many"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<std::uint64_t> cuts;
        for (std::size_t i = 0; i + 1 < row.tracks; ++i)
            cuts.push_back(secs(10.0 * static_cast<double>(i + 1)));
        // The plan starts with the right number of cuts so that the review's track count comes out
        // as row.tracks; the wrong number of cuts is forced in afterwards.
        Review review = review_from_analysis(
            analysis_of({recording_of(secs(100))}, {SidePlan{row.name, 0, 0, secs(90), cuts}}),
            default_options());
        review.sides[0].cuts.resize(row.cuts, CutState{0, 1.0, false, true});
        // Spacing the cuts 5 s apart keeps them rising and inside the side, at most 30 s of 90 s,
        // so the count is what's wrong with them.
        for (std::size_t i = 0; i < row.cuts; ++i)
            review.sides[0].cuts[i].frame = secs(5.0 * static_cast<double>(i + 1));
        auto report = side_report(review, Accepting::No);
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error().message(), row.text);
    }
}

// The report is rebuilt from the review's present cuts and ends, with titles and listed length
// carried over from the analysis. The first cut and the side's end are moved beforehand so that
// kept and recomputed values can be told apart.
TEST(Review, ReportRebuildsSidesFromReviewedCuts) {
    HiddenAudio hidden{95.0, 98.0, secs(90), secs(98), false};
    Analysis analysis = analysis_of({recording_of(secs(100))}, {SidePlan{"A",
                                                                         0,
                                                                         secs(1),
                                                                         secs(90),
                                                                         {secs(30), secs(60)},
                                                                         true,
                                                                         true,
                                                                         {false, true},
                                                                         hidden,
                                                                         85.0}});
    // A warning left in the analysis must not be handed on unchanged, since it may no longer hold
    // for the reviewed sides.
    analysis.warnings = {"stale"};
    Review review = review_from_analysis(analysis, default_options());
    review.sides[0].cuts[0] = CutState{secs(31.5), 0.12345, false, true};
    review.sides[0].end = secs(88);

    auto report = side_report(review, Accepting::No);
    ASSERT_TRUE(report);
    const SideAnalysis& side = report->sides[0];
    EXPECT_EQ(side.start_frame, secs(1));
    EXPECT_EQ(side.end_frame, secs(88));
    EXPECT_EQ(side.end_secs, 88.0);
    ASSERT_EQ(side.cuts.size(), 2u);
    // The cut keeps its confidence in full, while the track ending there shows it rounded to three
    // places, as 0.123.
    EXPECT_EQ(side.cuts[0], (PlacedCut{31.5, 0.12345, false, {}}));
    EXPECT_EQ(side.cuts[1], (PlacedCut{60.0, 0.75, true, {}}));
    ASSERT_EQ(side.tracks.size(), 3u);
    EXPECT_EQ(side.tracks[0].start_frame, secs(1));
    EXPECT_EQ(side.tracks[0].end_frame, secs(31.5));
    EXPECT_EQ(side.tracks[0].end_secs, 31.5);
    EXPECT_EQ(side.tracks[0].confidence, 0.123);
    EXPECT_TRUE(side.tracks[0].needs_review);  // the start is flagged
    EXPECT_TRUE(side.tracks[1].needs_review);  // the second cut is flagged
    // The last track begins at the flagged second cut, so one flagged cut marks the tracks on both
    // sides of it.
    EXPECT_TRUE(side.tracks[2].needs_review);
    EXPECT_EQ(side.tracks[2].title, "Track 3");
    // From 1 s to 88 s is 87 s, against 85 s listed.
    EXPECT_EQ(side.length_diff_secs, 2.0);
    EXPECT_TRUE(side.length_flagged);
    EXPECT_TRUE(side.lead_in);
    ASSERT_TRUE(side.hidden_audio);
    // The hidden stretch still starts at 95 s, but the side end stored with it follows the move
    // from 90 s to 88 s.
    EXPECT_EQ(side.hidden_audio->side_end_frame, secs(88));
    EXPECT_EQ(side.hidden_audio->start_secs, 95.0);
    EXPECT_NE(report->warnings, std::vector<std::string>{"stale"});

    // Accepting turns the flags off in the report: length, lead-in, the second cut and the tracks
    // come out unmarked, although the review passed in has flags set.
    auto accepted = side_report(review, Accepting::Yes);
    ASSERT_TRUE(accepted);
    const SideAnalysis& clean = accepted->sides[0];
    EXPECT_FALSE(clean.length_flagged);
    EXPECT_FALSE(clean.lead_in);
    EXPECT_FALSE(clean.cuts[1].flagged);
    for (const TrackAnalysis& track : clean.tracks) EXPECT_FALSE(track.needs_review);

    // An end moved past the hidden audio's end leaves no hidden audio.
    review.sides[0].end = secs(99);
    EXPECT_FALSE(side_report(review, Accepting::No)->sides[0].hidden_audio);
}

// has_edits() looks at more than positions. Undo brings back the whole earlier state, including
// the cut's edited mark, whereas two opposite nudges return only the frame to 30 s and leave the
// mark set.
TEST(Review, HasEditsAfterHandMoveButNotAfterUndo) {
    Review review = test::one_side_review();
    review.selection = Selection::cut_at(0);
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{100}));
    EXPECT_TRUE(has_edits(review));
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Undo{}));
    EXPECT_FALSE(has_edits(review));

    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{100}));
    ASSERT_TRUE(apply_edit(review, ReviewEdit::Nudge{-100}));
    EXPECT_EQ(review.sides[0].cuts[0].frame, secs(30));
    EXPECT_TRUE(has_edits(review));  // the cut is now edited
}

TEST(Review, CurrentSideOutOfRangeIsAnInternalAssertion) {
    Review review = test::one_side_review();
    // The first index past the last side. Both calls below depend on current_side and must throw
    // instead of reading beyond the vector.
    review.current_side = review.sides.size();
    EXPECT_THROW(selected_frame(review), InternalAssertion);
    EXPECT_THROW(selection_bounds(review), InternalAssertion);
}

// Inside a side the selected point stays one second from its neighbours, while the outer ends may
// reach the next side or the recording's limits. A's cut at 20 s lies between 1 s and 40 s, so it
// may move from 2 s to 39 s. A's end may go from 21 s up to 45 s, where B starts, and B's end from
// 46 s to 100 s, where the recording stops.
TEST(Review, SelectionBoundsKeepClearOfNeighbours) {
    // Two sides in one recording: A [1 s, 40 s) with a cut at 20 s, B [45 s, 90 s) without cuts.
    Review review = review_from_analysis(
        analysis_of({recording_of(secs(100))}, {SidePlan{"A", 0, secs(1), secs(40), {secs(20)}},
                                                SidePlan{"B", 0, secs(45), secs(90), {}}}),
        default_options());
    struct Row {
        std::size_t side;
        Selection selection;
        std::uint64_t low;
        std::uint64_t high;
    };
    std::vector<Row> rows = {
        {0, Selection::start(), 0, secs(19)},       {0, Selection::cut_at(0), secs(2), secs(39)},
        {0, Selection::end(), secs(21), secs(45)},  {1, Selection::start(), secs(40), secs(89)},
        {1, Selection::end(), secs(46), secs(100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        review.current_side = row.side;
        review.selection = row.selection;
        EXPECT_EQ(selection_bounds(review), std::make_pair(row.low, row.high));
    }
    // A side shorter than two seconds shares its length among the stretches.
    review.current_side = 1;
    // Without cuts the side is one stretch of 1000 frames, which is kept whole: the start may go
    // back to A's end at 40 s but not forward at all.
    review.sides[1].end = review.sides[1].start + 1000;
    review.selection = Selection::start();
    EXPECT_EQ(selection_bounds(review), std::make_pair(secs(40), review.sides[1].start));
}

// The side's mapping flag and its cut's flag go in one call, so a single undo step covers both.
// The second call finds no flags and must leave the stack at 1, or undo would gain a step that
// changes nothing.
TEST(Review, ClearFlagsPushesOneSnapshotOnlyWhenFlagged) {
    Review review = review_from_analysis(
        analysis_of({recording_of(secs(100))},
                    {SidePlan{"A", 0, 0, secs(90), {secs(30)}, true, false, {true}}}),
        default_options());
    clear_flags(review);
    EXPECT_EQ(review.undo_stack.size(), 1u);
    EXPECT_FALSE(review.sides[0].mapping_flagged);
    EXPECT_FALSE(review.sides[0].cuts[0].flagged);
    clear_flags(review);
    EXPECT_EQ(review.undo_stack.size(), 1u);
}

// Saved sides have to match the analysis in number, order, name and track count, and lie within
// the recordings. The rows take a set that fits, damage it, and expect the text for that damage.
TEST(Review, RestoreRefusesSidesThatDoNotFit) {
    auto two_recordings = [] {
        return analysis_of({recording_of(secs(100)), recording_of(secs(100), {}, "b.wav")},
                           {SidePlan{"A", 0, secs(1), secs(90), {secs(30)}},
                            SidePlan{"B", 1, secs(1), secs(90), {secs(30)}}});
    };
    auto saved_sides = [] {
        return std::vector<SideState>{
            SideState{"A", 0, secs(1), secs(90), {{secs(31), 1.0, false, true}}, 2, false, false},
            SideState{"B", 1, secs(1), secs(90), {{secs(30), 1.0, false, false}}, 2, false, false}};
    };
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(std::vector<SideState>&);
        const char* text;
    };
    // The side named in a refusal comes from the analysis and not from the saved data: a saved
    // first side called C is still reported as side A.
    std::vector<Row> rows = {
        {"count", [](std::vector<SideState>& s) { s.pop_back(); },
         "they have 1 sides, the release 2"},
        {"recording", [](std::vector<SideState>& s) { s[1].file_index = 2; },
         "side B is on a recording that isn't given"},
        {"name", [](std::vector<SideState>& s) { s[0].name = "C"; },
         "side A doesn't fit the recordings"},
        {"tracks", [](std::vector<SideState>& s) { s[1].track_count = 3; },
         "side B doesn't fit the recordings"},
        {"past end", [](std::vector<SideState>& s) { s[0].end = secs(100) + 1; },
         "side A doesn't fit the recordings"},
        {"two cuts at one frame",
         [](std::vector<SideState>& s) {
             // Frame 100 lies before the side's usual start at 1 s, so the start goes to 0 below
             // to keep the cuts inside the side.
             s[0].cuts = {{100, 1.0, false, true}, {100, 1.0, false, true}};
             s[0].start = 0;
         },
         "side A doesn't fit the recordings"},
        {"cut on start", [](std::vector<SideState>& s) { s[0].cuts[0].frame = s[0].start; },
         "side A doesn't fit the recordings"},
        {"unused recording",
         [](std::vector<SideState>& s) {
             // B starts at 90 s, exactly where A ends, so the two don't overlap and the lack of a
             // side on recording 1 is what gets reported.
             s[1] = SideState{"B", 0,     secs(90), secs(99), {{secs(95), 1.0, false, true}},
                              2,   false, false};
         },
         "they leave a recording unused"},
        {"overlap",
         [](std::vector<SideState>& s) {
             // B overlaps A by one second, from 89 s to 90 s. Recording 1 is left without a side
             // here too, so the expected text also settles that an overlap is reported ahead of an
             // unused recording.
             s[1] = SideState{"B", 0,     secs(89), secs(99), {{secs(95), 1.0, false, true}},
                              2,   false, false};
         },
         "their sides overlap"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for each row, so one row's damage doesn't reach the next.
        std::vector<SideState> saved = saved_sides();
        row.change(saved);
        auto restored = restore_sides(two_recordings(), default_options(), saved);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), row.text);
    }
}

// Restoring takes cuts, flags and edited marks from the saved sides and makes them the new
// starting point: a cut marked as edited is kept, yet has_edits() is false and there is nothing to
// undo.
TEST(Review, RestoreKeepsSavedSidesWithoutEdits) {
    HiddenAudio hidden_a{95.0, 98.0, secs(90), secs(98), false};
    HiddenAudio hidden_b{96.0, 99.0, secs(90), secs(99), true};
    Analysis analysis =
        analysis_of({recording_of(secs(100)), recording_of(secs(100), {}, "b.wav")},
                    {SidePlan{"A", 0, secs(1), secs(90), {secs(30)}, false, false, {}, hidden_a},
                     SidePlan{"B", 1, secs(1), secs(90), {secs(30)}, false, false, {}, hidden_b}});
    // Saved with the sides swapped between the recordings, so each takes the other's hidden audio.
    std::vector<SideState> saved = {
        SideState{"A", 1, secs(2), secs(90), {{secs(31), 1.0, false, true}}, 2, false, false},
        SideState{"B", 0, secs(1), secs(90), {{secs(30), 0.5, true, false}}, 2, true, false}};
    auto restored = restore_sides(analysis, default_options(), saved);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(sides_equal(restored->sides, saved));
    EXPECT_FALSE(has_edits(*restored));
    EXPECT_TRUE(restored->undo_stack.empty());
    // The list is in side order but filled by recording: A now lies on recording 1 and gets
    // hidden_b, B lies on recording 0 and gets hidden_a.
    EXPECT_EQ(restored->hidden_audio,
              (std::vector<std::optional<HiddenAudio>>{hidden_b, hidden_a}));

    // Touching sides in one recording are fine.
    Analysis one =
        analysis_of({recording_of(secs(100))},
                    {SidePlan{"A", 0, 0, secs(50), {}}, SidePlan{"B", 0, secs(50), secs(100), {}}});
    // End frames are exclusive, so 50 s can end A and start B without a shared frame. One track
    // means no cuts.
    std::vector<SideState> touching = {SideState{"A", 0, 0, secs(50), {}, 1, false, false},
                                       SideState{"B", 0, secs(50), secs(100), {}, 1, false, false}};
    EXPECT_TRUE(restore_sides(one, default_options(), touching));
}

}  // namespace review_test
}  // namespace sondrel
