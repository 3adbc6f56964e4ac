// The review in the program, driven through the real App over a sox-made album with a fake
// playback output and a clock the test moves.

#include <gtest/gtest.h>

#include "app/review/waveform_bytes.hpp"
#include "app_fixture.hpp"
#include "core/review/saved_cuts.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Works only after load_album: before it the fixture has no files, and front() of an empty vector
// is undefined.
fs::path saved_cuts_of(const test::AppFixture& fixture) {
    return sidecar_path(fixture.files().front());
}

// Moves the first cut of side A by a nudge, an edit the saved cuts must keep.
void edit_once(App& app) {
    // A new review opens with "start" selected, so Next has to bring the selection to the first
    // cut before the nudge can move it. A failed ASSERT here leaves only this helper; the calling
    // test carries on.
    ASSERT_TRUE(app.apply_review_action(ReviewAction::Next{}));
    auto view = app.apply_review_action(ReviewAction::Nudge{100});
    ASSERT_TRUE(view) << view.error();
    ASSERT_TRUE(view->dirty);
}

TEST(AppReview, AnalyzeNeedsTheLoadedRecordingsToBeTheChosenFilesAndARelease) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    std::vector<fs::path> others = fixture.files();
    // The same four files in another order already count as other files, since each analysis
    // belongs to the file at its own position.
    std::swap(others[0], others[1]);
    // Recordings loaded for other files (a set_files while they were read) are not the chosen ones.
    app.finish_load(LoadedRecordings{others, app.recordings()->analyses});
    EXPECT_EQ(app.open_review(false).error(), "read the recordings first");

    test::AppFixture again;
    again.load_album();
    // Choosing the very same files again is enough to lose what was loaded for them.
    ASSERT_TRUE(again.app().set_files(again.files()));
    // set_files forgets the loaded recordings and the release.
    EXPECT_EQ(again.app().open_review(false).error(), "read the recordings first");
    EXPECT_FALSE(again.app().release());
}

TEST(AppReview, AFreshAnalyzeOpensTheReviewWithTheFirstView) {
    test::AppFixture fixture;
    fixture.load_album();
    auto result = fixture.app().open_review(true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->missing_sides, 0u);
    const ReviewView& view = result->review;
    EXPECT_EQ(view.outcome, "continue");
    EXPECT_EQ(view.mode, "normal");
    EXPECT_EQ(view.message, std::nullopt);
    ASSERT_EQ(view.sides.size(), 4u);
    EXPECT_EQ(view.selected, "start");
    EXPECT_TRUE(view.sides[0].tracks[0].selected);
    EXPECT_FALSE(view.sides[1].tracks[0].selected);
    for (const SideView& side : view.sides) {
        // A side shows one track more than it has cuts, or as many as the release lists if that is
        // more: one cut with two listed tracks gives max(2, 2) = 2 rows, one cut with three listed
        // gives 3.
        EXPECT_EQ(side.tracks.size(),
                  std::max<std::uint64_t>(side.cuts.size() + 1, side.track_count));
        EXPECT_EQ(side.rate, 44100u);
    }
    const std::string json = analyze_result_json(*result);
    EXPECT_TRUE(json.starts_with("{\"notes\":[],\"warnings\":[")) << json;
    // The sides must follow the missing count directly, with side A first and the current side
    // given as index 0, so this pins the order of the keys as well as their values.
    EXPECT_NE(json.find("\"missing_sides\":0,\"review\":{\"current\":0,\"sides\":[{\"name\":\"A\""),
              std::string::npos)
        << json;
    EXPECT_TRUE(json.ends_with("\"outcome\":\"continue\"}}")) << json;
}

// Goes through the saved cuts' whole life: an edit is written on closing, a normal open reads it
// back, and a fresh open moves the file to a .bak name and starts with unedited cuts. The clock
// stands still throughout, so it is close_review and not the ticker that writes.
TEST(AppReview, AFreshAnalyzeSetsSavedCutsAsideAndANormalOneRestoresThem) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    edit_once(app);
    app.close_review();
    const fs::path saved = saved_cuts_of(fixture);
    ASSERT_TRUE(fs::exists(saved));

    auto restored = app.open_review(false);
    ASSERT_TRUE(restored) << restored.error();
    const std::string using_note = "Using the saved cuts in " + saved.filename().string() + ".";
    EXPECT_EQ(restored->notes, std::vector<std::string>{using_note});
    // The note is given twice, in the result's list and as the first view's message.
    EXPECT_EQ(restored->review.message, using_note);
    EXPECT_TRUE(restored->review.sides[0].cuts[0].edited);

    auto fresh = app.open_review(true);
    ASSERT_TRUE(fresh) << fresh.error();
    const std::string aside =
        "Ignored the saved cuts (a fresh start was asked for); they're kept as " +
        saved.filename().string() + ".bak";
    EXPECT_EQ(fresh->notes, std::vector<std::string>{aside});
    EXPECT_EQ(fresh->review.message, aside);
    // The file is moved, not copied: the old name has to be gone, or the next normal open would
    // restore the cuts just set aside.
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(saved.string() + ".bak"));
    EXPECT_FALSE(fresh->review.sides[0].cuts[0].edited);

    // A second fresh start keeps the first copy as it was and names its own.
    const std::string first_copy = test::read_file(saved.string() + ".bak");
    // The fresh review has no edits, so it needs one of its own before closing writes a second
    // file to set aside.
    edit_once(app);
    app.close_review();
    ASSERT_TRUE(fs::exists(saved));
    auto again = app.open_review(true);
    ASSERT_TRUE(again) << again.error();
    // With .bak already taken, the next copy gets .2.bak.
    EXPECT_EQ(again->notes,
              std::vector<std::string>{
                  "Ignored the saved cuts (a fresh start was asked for); they're kept as " +
                  saved.filename().string() + ".2.bak"});
    EXPECT_EQ(test::read_file(saved.string() + ".bak"), first_copy);
    EXPECT_TRUE(fs::exists(saved.string() + ".2.bak"));
}

TEST(AppReview, AnalyzeSavesTheReplacedReviewsPendingEdits) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    edit_once(app);
    // No tick has saved the edit yet.
    ASSERT_FALSE(fs::exists(saved_cuts_of(fixture)));
    // Opening over an open review first writes that review's pending edits and then reads the
    // saved cuts, so the nudge comes back although neither a tick nor close_review ran. In the
    // other order the edit would be lost.
    auto again = app.open_review(false);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->review.sides[0].cuts[0].edited);
}

TEST(AppReview, ClosingTheProgramSavesTheOpenReviewsEdits) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    edit_once(app);
    // Taken before the shutdown, so it stands for a job that is running when the program closes.
    const auto running_job = app.new_cancel_flag();
    app.shut_down();
    EXPECT_TRUE(fs::exists(saved_cuts_of(fixture)));
    EXPECT_FALSE(app.review_open());
    // A running job, a write among them, is told to stop.
    EXPECT_TRUE(running_job->load());
}

TEST(AppReview, TheTickerSavesHalfASecondAfterTheLastEditNotBefore) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    edit_once(app);
    const fs::path saved = saved_cuts_of(fixture);
    // The edit was made at the clock's starting time. This tick comes 400 ms after it, short of
    // the half second; the next comes at 400 + 200 = 600 ms, past it.
    fixture.clock().now += 400ms;
    app.tick();
    EXPECT_FALSE(fs::exists(saved));
    fixture.clock().now += 200ms;
    app.tick();
    ASSERT_TRUE(fs::exists(saved));
    const std::string first = test::read_file(saved);
    // Nothing was edited since the save, so a tick much later must leave the saved text as it was.
    fixture.clock().now += 1s;
    app.tick();
    EXPECT_EQ(test::read_file(saved), first);
}

TEST(AppReview, WaveformBytesHaveOneColumnAtLeastAndAtMost8192) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    struct Row {
        std::uint32_t columns;
        std::size_t bytes;
    };
    // The sizes fit 4 bytes plus 9 for each column: 4 + 9 = 13 for one column and 4 + 2000 * 9 =
    // 18004. Zero columns are raised to one, and 100000 are cut to 8192, giving 4 + 8192 * 9 =
    // 73732.
    for (const Row row : {Row{0, 13}, Row{1, 13}, Row{2000, 18004}, Row{100000, 73732}}) {
        SCOPED_TRACE(row.columns);
        auto bytes = app.review_waveform(row.columns);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(bytes->size(), row.bytes);
    }
}

TEST(AppReview, AcceptHandsOverTheReviewAndQuitClosesIt) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    auto view = app.apply_review_action(ReviewAction::Accept{});
    ASSERT_TRUE(view) << view.error();
    if (view->outcome != "write") {
        // Flagged cuts ask first; Yes accepts.
        view = app.apply_review_action(ReviewAction::Yes{});
        ASSERT_TRUE(view) << view.error();
    }
    ASSERT_EQ(view->outcome, "write");
    ASSERT_TRUE(app.accepted());
    EXPECT_EQ(app.accepted()->release_id, app.release()->id);
    EXPECT_EQ(app.accepted()->analysis.sides.size(), 4u);

    // The review is still open after being accepted, so it can take this action; only a "quit"
    // outcome closes it. As with Accept, the App may ask first, and then Yes confirms.
    view = app.apply_review_action(ReviewAction::Quit{});
    ASSERT_TRUE(view) << view.error();
    if (view->outcome != "quit") view = app.apply_review_action(ReviewAction::Yes{});
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->outcome, "quit");
    EXPECT_FALSE(app.review_open());
    EXPECT_TRUE(app.accepted()) << "closing keeps the accepted review";
    EXPECT_EQ(app.review_state().error(), "no review is open");
}

TEST(AppReview, PlayheadFollowsThePlayerWhileARangePlays) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    EXPECT_EQ(app.review_playhead(), std::nullopt);
    ASSERT_TRUE(app.apply_review_action(ReviewAction::Play{0.0, 2.0}));
    const auto playhead = app.review_playhead();
    ASSERT_TRUE(playhead);
    // The fake player stays at the start of the range it was given and doesn't advance, so this
    // checks which recording plays, not how far it has come.
    EXPECT_EQ(playhead->recording, 0u);
    ASSERT_TRUE(app.apply_review_action(ReviewAction::Stop{}));
    // Stopping clears the fake player's position, and the App must report that as no playhead
    // rather than the last one.
    EXPECT_EQ(app.review_playhead(), std::nullopt);
}

}  // namespace
}  // namespace sondrel
