/*
 * Drives a ReviewSession through its actions and checks what it shows, plays and saves. Harness
 * hands the session a fake player, saver and peak reader and a clock, and shares a log with each
 * fake, so a test sets an answer in a log, applies actions and reads back what was asked. Time
 * moves when a test calls advance, and a due autosave happens on the tick that follows. Two later
 * tests swap the fake saver for a real sidecar saver and look at the files it leaves in a
 * temporary folder.
 */
#include "core/review/session.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <tuple>
#include <vector>

#include "core/review/review_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace session_test {
using namespace std::chrono_literals;
using test::analysis_of;
using test::default_options;
using test::read_file;
using test::recording_of;
using test::secs;
using test::SidePlan;
using test::write_file;
using Clock = ReviewSession::Clock;

// Shared between the test and the FakePlayer that the session owns, so the test can still reach
// it. The first two fields record calls; failure and position are answers the test sets.
struct PlayerLog {
    std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t>> plays;
    int stops = 0;
    std::optional<std::string> failure;
    std::optional<Playhead> position;
};

class FakePlayer : public Player {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    std::expected<void, std::string> play(std::size_t recording, std::uint64_t from,
                                          std::uint64_t to) override {
        // Logged before the failure check, so a refused play counts as an attempt too.
        m_log->plays.emplace_back(recording, from, to);
        if (m_log->failure) return std::unexpected(*m_log->failure);
        return {};
    }
    void stop() override { ++m_log->stops; }
    std::optional<Playhead> position() const override { return m_log->position; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

// last_sides is a copy from the latest call, taken even when that call then fails. It shows what
// would have been saved at that moment, whatever is edited later.
struct SaverLog {
    int calls = 0;
    std::optional<std::string> failure;
    std::vector<SideState> last_sides;
};

struct PeakLog {
    int calls = 0;
    // Resetting this makes the reader answer with nothing, which stands for peaks that can't be
    // read.
    std::optional<std::vector<PeakPair>> answer = std::vector<PeakPair>{{-0.5F, 0.5F}};
};

// A session over a review with fakes for everything it talks to, and a clock the test moves.
struct Harness {
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    std::shared_ptr<SaverLog> saver = std::make_shared<SaverLog>();
    std::shared_ptr<PeakLog> peaks = std::make_shared<PeakLog>();
    // The session's clock function reads through this pointer, so advance changes the time the
    // session sees. It starts an hour after the clock's epoch, which leaves room for subtracting a
    // delay.
    std::shared_ptr<Clock::time_point> now =
        std::make_shared<Clock::time_point>(Clock::time_point{} + 1h);
    std::unique_ptr<ReviewSession> session;

    // Without real_saver the fake one is used and counted. With it, the saver log stays empty, and
    // such tests have to look at the files instead.
    explicit Harness(Review review, std::optional<SidecarSaver> real_saver = std::nullopt) {
        SidecarSaver saver_function =
            [log = saver](const Review& r) -> std::expected<void, std::string> {
            ++log->calls;
            log->last_sides = r.sides;
            if (log->failure) return std::unexpected(*log->failure);
            return {};
        };
        // The capture holds its own reference to the log, and the answer is read at call time, so
        // a test can change it between two calls.
        PeakReader reader = [log = peaks](std::size_t, std::uint64_t, std::uint64_t, std::size_t) {
            ++log->calls;
            return log->answer;
        };
        // The number is the release id, which the attribution test expects to find in the text.
        session = std::make_unique<ReviewSession>(
            std::move(review), 249504, std::make_unique<FakePlayer>(player),
            real_saver ? std::move(*real_saver) : saver_function, reader,
            [clock = now] { return *clock; });
    }

    ReviewOutcome apply(const ReviewAction& action) { return session->apply(action); }
    // Moves the clock and nothing else. A due autosave needs a tick afterwards, which lets tests
    // check the moment just before and just after the limit.
    void advance(Clock::duration by) { *now += by; }
    void tick() { session->tick(*now); }
    // No message and an empty message look the same here, so tests that care check
    // session->message() itself.
    std::string message() const { return session->message().value_or(""); }
};

// Both sides lie in recording 0, from 1 to 40 s and from 45 to 90 s. The mapping test depends on
// that, because its swap has to be refused.
Review two_side_review() {
    return review_from_analysis(
        analysis_of({recording_of(secs(100))}, {SidePlan{"A", 0, secs(1), secs(40), {secs(20)}},
                                                SidePlan{"B", 0, secs(45), secs(90), {}}}),
        default_options());
}

TEST(ReviewSession, StartsReviewingWithAttribution) {
    Harness h(test::one_side_review());
    EXPECT_EQ(h.session->attribution(),
              "Data provided by Discogs. https://www.discogs.com/release/249504");
    EXPECT_EQ(h.session->mode(), ReviewMode{ReviewMode::Review{}});
    EXPECT_EQ(h.session->zoom(), 0u);
    EXPECT_FALSE(h.session->message());
    EXPECT_FALSE(h.session->dirty());
    // Set after the session was built, so the playhead must be asked of the player and not
    // remembered.
    h.player->position = Playhead{0, 1234};
    EXPECT_EQ(h.session->playhead(), (Playhead{0, 1234}));
}

TEST(ReviewSession, ZoomStopsAtHalfSecond) {
    Harness h(test::one_side_review());
    // Zooming out at level 0 is accepted and does nothing; the level is unsigned and must not
    // wrap.
    ASSERT_TRUE(h.apply(ReviewAction::ZoomOut{}).is_continue());
    EXPECT_EQ(h.session->zoom(), 0u);
    // The padded side spans 4,047,498 frames; 4,047,498 >> 8 is below 22,050.
    for (int i = 0; i < 12; ++i) h.apply(ReviewAction::ZoomIn{});
    EXPECT_EQ(h.session->zoom(), 7u);
    EXPECT_FALSE(h.session->can_zoom_in());
    auto [start, end] = h.session->visible_range();
    EXPECT_EQ(end - start, 4'047'498u >> 7);
    h.apply(ReviewAction::ZoomOut{});
    EXPECT_EQ(h.session->zoom(), 6u);
}

TEST(ReviewSession, ScrollAnchorSurvivesPlaybackOnly) {
    Harness h(test::one_side_review());
    for (int i = 0; i < 3; ++i) h.apply(ReviewAction::ZoomIn{});
    // 505,937 frames. The whole view runs from frame 0 to 4,047,498, so the last window of this
    // size starts at 3,541,561.
    const std::uint64_t span = 4'047'498u >> 3;
    EXPECT_EQ(h.session->visible_range(), std::make_pair(std::uint64_t{0}, span));

    h.apply(ReviewAction::Scroll{0.5});
    EXPECT_EQ(h.session->scroll_anchor(), 252'969u);  // half of 505,937, rounded up
    // Playing and stopping must leave a scrolled window where the user put it.
    h.apply(ReviewAction::Play{-3, 3});
    h.apply(ReviewAction::Stop{});
    EXPECT_EQ(h.session->visible_range().first, 252'969u);

    // Far past the end shows the last window; scrolling back moves from there at once.
    h.apply(ReviewAction::Scroll{100});
    EXPECT_EQ(h.session->visible_range().first, 4'047'498u - span);
    h.apply(ReviewAction::Scroll{-0.5});
    EXPECT_EQ(h.session->visible_range().first, 4'047'498u - span - 252'969u);
    // So large a shift fits no integer type, and converting it unchecked would be undefined. The
    // result is frame 0, held as a real anchor and not as a missing one.
    h.apply(ReviewAction::Scroll{-1e30});
    EXPECT_EQ(h.session->scroll_anchor(), 0u);

    h.apply(ReviewAction::Scroll{0.5});
    // An edit drops the anchor, and the window goes back to following the selection, which here
    // means frame 0.
    h.apply(ReviewAction::Nudge{10});
    EXPECT_FALSE(h.session->scroll_anchor());
    EXPECT_EQ(h.session->visible_range().first, 0u);
}

TEST(ReviewSession, DismissClearsOnlyMessageAndAnchor) {
    Harness h(test::one_side_review());
    h.apply(ReviewAction::ZoomIn{});
    h.apply(ReviewAction::ZoomIn{});
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Scroll{0.25});
    h.session->set_message("Using the saved cuts in x.wav.sondrel.json.");
    // A copy from before the action, so the comparison below isn't the session's state against
    // itself.
    std::vector<SideState> sides = h.session->review().sides;
    h.apply(ReviewAction::Dismiss{});
    EXPECT_FALSE(h.session->message());
    EXPECT_FALSE(h.session->scroll_anchor());
    EXPECT_EQ(h.session->zoom(), 2u);
    // Next moved the selection to the first cut before the message came up, and Dismiss must leave
    // it there.
    EXPECT_EQ(h.session->review().selection, Selection::cut_at(0));
    EXPECT_TRUE(sides_equal(h.session->review().sides, sides));
    EXPECT_FALSE(h.session->dirty());
}

// The two numbers are seconds relative to the selected marker, and the range is cut to the
// recording.
TEST(ReviewSession, PlaysClampedRanges) {
    struct Row {
        const char* what;
        Selection selection;
        double before;
        double after;
        std::optional<std::tuple<std::size_t, std::uint64_t, std::uint64_t>> played;
    };
    // The side runs from 1 to 90 s in a recording of 100 s. Around the start, -3 and 3 give -2 to
    // 4 s, cut to 0 to 4. From the end, 0 and 30 give 90 to 120, cut to 90 to 100. The last two
    // rows are empty: 4 down to -2 s, and 110 to 120 s, which lies past the recording.
    std::vector<Row> rows = {
        {"around the start", Selection::start(), -3, 3, {{0, 0, secs(4)}}},
        {"before the start", Selection::start(), -3, 0, {{0, 0, secs(1)}}},
        {"past the recording", Selection::end(), 0, 30, {{0, secs(90), secs(100)}}},
        {"start after end", Selection::start(), 3, -3, std::nullopt},
        {"start past the recording", Selection::end(), 20, 30, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Review review = test::one_side_review();
        review.selection = row.selection;
        Harness h(std::move(review));
        h.apply(ReviewAction::Play{row.before, row.after});
        if (row.played) {
            ASSERT_EQ(h.player->plays.size(), 1u);
            EXPECT_EQ(h.player->plays[0], *row.played);
        } else {
            EXPECT_TRUE(h.player->plays.empty());
        }
        // An empty range is no fault of the user's, so it stays silent.
        EXPECT_FALSE(h.session->message());
    }

    // An error from the player is shown behind "no sound: ", and the review goes on. Stop then
    // clears that message and still reaches the player, though nothing was playing.
    Harness failing(test::one_side_review());
    failing.player->failure = "could not read rec.wav: No such file or directory";
    failing.apply(ReviewAction::Play{0, 3});
    EXPECT_EQ(failing.message(), "no sound: could not read rec.wav: No such file or directory");
    failing.apply(ReviewAction::Stop{});
    EXPECT_FALSE(failing.session->message());
    EXPECT_EQ(failing.player->stops, 1);
}

TEST(ReviewSession, PlayOnAnEmptyRangeStopsEarlierPlayback) {
    struct Row {
        const char* what;
        Selection selection;
        std::uint64_t side_end;
        double before;
        double after;
    };
    // The side starts at frame 0 here, so 3 s before the start is cut down to nothing. In the
    // first row it ends at 100 s, the end of the recording, so nothing is left after the end
    // marker either.
    std::vector<Row> rows = {
        {"after the end marker at the last frame", Selection::end(), secs(100), 0, 3},
        {"before the start marker at frame 0", Selection::start(), secs(90), -3, 0},
        {"start after end", Selection::start(), secs(90), 3, -3},
        {"start past the recording", Selection::end(), secs(90), 20, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Review review = test::one_side_review();
        review.sides[0].start = 0;
        review.sides[0].end = row.side_end;
        review.selection = row.selection;
        Harness h(std::move(review));
        // Has something to play in all four rows, such as 97 to 100 s in the first, so there is
        // playback for the next action to end.
        h.apply(ReviewAction::Play{-3, 3});
        ASSERT_EQ(h.player->plays.size(), 1u);
        ASSERT_EQ(h.player->stops, 0);

        // Nothing new is played, yet the player is told to stop. Otherwise the earlier range would
        // go on sounding as if it were the answer to this request.
        h.apply(ReviewAction::Play{row.before, row.after});
        EXPECT_EQ(h.player->plays.size(), 1u);
        EXPECT_EQ(h.player->stops, 1);
        EXPECT_FALSE(h.session->message());
    }
}

TEST(ReviewSession, RefusedEditShowsItsText) {
    Harness h(test::one_side_review());
    // A refused action doesn't end the session; its reason goes into the message. The next refusal
    // replaces the text, and an action that succeeds clears it.
    EXPECT_TRUE(h.apply(ReviewAction::Undo{}).is_continue());
    EXPECT_EQ(h.message(), "nothing to undo");
    h.apply(ReviewAction::Delete{});
    EXPECT_EQ(h.message(), "select a cut first");
    h.apply(ReviewAction::Next{});
    EXPECT_FALSE(h.session->message());
}

TEST(ReviewSession, QuitConfirmsOnlyWithEdits) {
    Harness h(test::one_side_review());
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Nudge{10});
    // Undo takes the cuts back to where they began, so there is no edit left to ask about. The
    // review still counts as unsaved, because the file may hold the state from before the undo.
    h.apply(ReviewAction::Undo{});
    EXPECT_TRUE(h.session->dirty());
    EXPECT_TRUE(h.apply(ReviewAction::Quit{}).is_quit());
    EXPECT_EQ(h.saver->calls, 1);  // changed and changed back: still saved

    Harness edited(test::one_side_review());
    edited.apply(ReviewAction::Next{});
    edited.apply(ReviewAction::Nudge{10});
    EXPECT_TRUE(edited.apply(ReviewAction::Quit{}).is_continue());
    EXPECT_EQ(edited.session->mode(), ReviewMode{ReviewMode::ConfirmQuit{}});
    std::vector<SideState> sides = edited.session->review().sides;
    // In ConfirmQuit, Add works as a "no": it returns to the review and adds no cut. A second Quit
    // cancels as well, so pressing the key twice can't leave by accident.
    EXPECT_TRUE(edited.apply(ReviewAction::Add{}).is_continue());
    EXPECT_EQ(edited.session->mode(), ReviewMode{ReviewMode::Review{}});
    EXPECT_TRUE(sides_equal(edited.session->review().sides, sides));

    edited.apply(ReviewAction::Quit{});
    EXPECT_TRUE(edited.apply(ReviewAction::Quit{}).is_continue());
    EXPECT_EQ(edited.session->mode(), ReviewMode{ReviewMode::Review{}});
    edited.apply(ReviewAction::Quit{});
    // Yes saves and quits. The count of 1 also shows that the questions cancelled before it saved
    // nothing.
    EXPECT_TRUE(edited.apply(ReviewAction::Yes{}).is_quit());
    EXPECT_EQ(edited.saver->calls, 1);
}

TEST(ReviewSession, AcceptRefusalKeepsReview) {
    Harness h(test::one_side_review());
    h.apply(ReviewAction::Next{});
    // Side A has three tracks and so needs two cuts. One of its two is deleted, which leaves it
    // one short.
    h.apply(ReviewAction::Delete{});
    const std::size_t undo_depth = h.session->review().undo_stack.size();
    ReviewOutcome outcome = h.apply(ReviewAction::Accept{});
    EXPECT_TRUE(outcome.is_continue());
    EXPECT_EQ(h.message(), "side A needs 1 more cut");
    // Accepting would clear flags as an undo step and stop the player. A refusal has to come
    // before either, so the review and the playback go on as they were.
    EXPECT_EQ(h.session->review().undo_stack.size(), undo_depth);
    EXPECT_EQ(h.player->stops, 0);
}

TEST(ReviewSession, AcceptClearsFlagsAsOneStepAndSavesAtOnce) {
    Review review = review_from_analysis(
        analysis_of(
            {recording_of(secs(100))},
            {SidePlan{"A", 0, secs(1), secs(90), {secs(30), secs(60)}, true, true, {true}}}),
        default_options());
    Harness h(std::move(review));
    // The clock hasn't moved, so the single save counted below comes from Accept itself and
    // doesn't wait for the autosave delay.
    ReviewOutcome outcome = h.apply(ReviewAction::Accept{});
    ASSERT_TRUE(outcome.accepted());
    const SideAnalysis& side = outcome.accepted()->sides[0];
    EXPECT_FALSE(side.length_flagged);
    EXPECT_FALSE(side.lead_in);
    EXPECT_FALSE(side.cuts[0].flagged);
    // The flags on the side and on its cut go together, so one undo brings them all back.
    EXPECT_EQ(h.session->review().undo_stack.size(), 1u);
    EXPECT_FALSE(h.session->review().sides[0].cuts[0].flagged);
    EXPECT_EQ(h.saver->calls, 1);
    // The saver must get the review after the flags were cleared, or the saved file would bring
    // them back.
    EXPECT_FALSE(h.saver->last_sides[0].start_flagged);
    EXPECT_EQ(h.player->stops, 1);

    // Without flags nothing changes, so nothing is saved.
    Harness clean(test::one_side_review());
    ASSERT_TRUE(clean.apply(ReviewAction::Accept{}).accepted());
    EXPECT_EQ(clean.saver->calls, 0);
}

// Mapping holds the cursor row; MappingMarked holds the marked row and then the cursor. The steps
// run on one session, so each row starts from the state the one before it left.
TEST(ReviewSession, MappingMovesCursorMarksAndSwaps) {
    Harness h(two_side_review());
    using Mode = ReviewMode;
    struct Step {
        ReviewAction action;
        Mode mode;
        const char* message;
    };
    // The cursor stops at rows 0 and 1 and doesn't wrap. Accept marks the row under the cursor,
    // and a second Accept on the same row takes the mark away. With row 0 marked and the cursor on
    // row 1, Accept asks for a swap, which is refused because both sides share a recording; the
    // mark is gone but the cursor stays. Nudge does nothing here, and Quit leaves the mapping
    // without ending the session.
    std::vector<Step> steps = {
        {ReviewAction::Map{}, Mode{Mode::Mapping{0}}, ""},
        {ReviewAction::Prev{}, Mode{Mode::Mapping{0}}, ""},
        {ReviewAction::Next{}, Mode{Mode::Mapping{1}}, ""},
        {ReviewAction::Next{}, Mode{Mode::Mapping{1}}, ""},
        {ReviewAction::Accept{}, Mode{Mode::MappingMarked{1, 1}}, ""},
        {ReviewAction::Accept{}, Mode{Mode::Mapping{1}}, ""},
        {ReviewAction::Prev{}, Mode{Mode::Mapping{0}}, ""},
        {ReviewAction::Accept{}, Mode{Mode::MappingMarked{0, 0}}, ""},
        {ReviewAction::Next{}, Mode{Mode::MappingMarked{0, 1}}, ""},
        {ReviewAction::Nudge{1000}, Mode{Mode::MappingMarked{0, 1}}, ""},
        {ReviewAction::Accept{}, Mode{Mode::Mapping{1}},
         "one recording holds every side, so there is nothing to swap"},
        {ReviewAction::Quit{}, Mode{Mode::Review{}}, ""},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(h.apply(steps[i].action).is_continue());
        EXPECT_EQ(h.session->mode(), steps[i].mode);
        EXPECT_EQ(h.message(), steps[i].message);
    }
    // The cursor went to row 1, but the side under review didn't change, and neither a refused
    // swap nor a visit without flags counts as an edit.
    EXPECT_EQ(h.session->review().current_side, 0u);
    EXPECT_FALSE(h.session->dirty());
}

TEST(ReviewSession, LeavingMappingFinishesIt) {
    Review review = review_from_analysis(
        analysis_of(
            {recording_of(secs(100)), recording_of(secs(100), {}, "b.wav")},
            {SidePlan{"A", 0, 0, secs(90), {}, true}, SidePlan{"B", 1, 0, secs(90), {}, true}}),
        default_options());
    Harness h(std::move(review));
    h.apply(ReviewAction::Map{});
    // In the mapping, Stop means leaving it, so the player isn't called, as the count of 0 at the
    // end checks. Leaving also confirms the mapping: the flag is cleared as one undo step and the
    // review becomes unsaved.
    h.apply(ReviewAction::Stop{});
    EXPECT_EQ(h.session->mode(), ReviewMode{ReviewMode::Review{}});
    EXPECT_FALSE(h.session->review().sides[0].mapping_flagged);
    EXPECT_EQ(h.session->review().undo_stack.size(), 1u);
    EXPECT_TRUE(h.session->dirty());
    EXPECT_EQ(h.player->stops, 0);
}

TEST(ReviewSession, AutosaveWaitsHalfASecondAfterLastChange) {
    Harness h(test::one_side_review());
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Nudge{10});
    // Checks both sides of the limit: at 499 ms nothing is saved, at exactly 500 ms it is.
    h.advance(499ms);
    h.tick();
    EXPECT_EQ(h.saver->calls, 0);
    h.advance(1ms);
    h.tick();
    EXPECT_EQ(h.saver->calls, 1);
    EXPECT_FALSE(h.session->dirty());
    // Once saved, more waiting must not write the same cuts again.
    h.advance(10s);
    h.tick();
    EXPECT_EQ(h.saver->calls, 1);

    // A burst of edits is saved once, half a second after the last.
    h.apply(ReviewAction::Nudge{10});
    h.advance(300ms);
    h.apply(ReviewAction::Add{});
    // Now 799 ms after the first edit but 499 ms after the second, so a delay counted from the
    // first edit would already have saved.
    h.advance(499ms);
    h.tick();
    EXPECT_EQ(h.saver->calls, 1);
    h.advance(1ms);
    h.tick();
    // The second tick at the same time must find nothing left to save.
    h.tick();
    EXPECT_EQ(h.saver->calls, 2);
    // The two original cuts and the added one: the save holds the state after the whole burst.
    EXPECT_EQ(h.saver->last_sides[0].cuts.size(), 3u);
}

TEST(ReviewSession, FailedSaveShowsOnceAndWaitsForNextChange) {
    Harness h(test::one_side_review());
    h.saver->failure = "No space left on device";
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Nudge{10});
    h.session->save_if_dirty();
    EXPECT_EQ(h.message(), "couldn't save the cuts: No space left on device");
    h.apply(ReviewAction::Dismiss{});
    h.advance(1s);
    // The failed change is not tried again, neither by a tick nor by a direct save_if_dirty.
    // Otherwise a full disk would bring the dismissed message back on each tick.
    h.tick();
    h.session->save_if_dirty();
    EXPECT_EQ(h.saver->calls, 1);
    EXPECT_FALSE(h.session->message());

    h.saver->failure.reset();
    // A new change makes the review due for saving again, and this time the saver accepts it.
    h.apply(ReviewAction::Nudge{10});
    h.advance(1s);
    h.tick();
    EXPECT_EQ(h.saver->calls, 2);
    EXPECT_FALSE(h.session->message());
}

TEST(ReviewSession, TruePeaksOnlyWhenZoomedInAndCachedPerWindow) {
    Harness h(test::one_side_review());
    EXPECT_FALSE(h.session->shows_true_peaks());
    // With the whole side in view the reader must not be called at all, since it would have to go
    // through minutes of audio.
    EXPECT_FALSE(h.session->true_peaks(100));
    EXPECT_EQ(h.peaks->calls, 0);

    // Level 4 is the first that qualifies: level 3 shows 505,937 frames, about 11.5 s, and level 4
    // about 5.7 s.
    for (int i = 0; i < 4; ++i) h.apply(ReviewAction::ZoomIn{});
    EXPECT_TRUE(h.session->shows_true_peaks());  // 252,968 frames, under 10 s
    EXPECT_EQ(h.session->true_peaks(100), h.peaks->answer);
    // The same window and width again is answered from the cache, so the reader was called once.
    // Another width needs its own peaks.
    EXPECT_EQ(h.session->true_peaks(100), h.peaks->answer);
    EXPECT_EQ(h.peaks->calls, 1);
    h.session->true_peaks(200);
    EXPECT_EQ(h.peaks->calls, 2);

    h.peaks->answer.reset();
    // Scrolling changes the window, so the cached peaks no longer fit. The reader now has no
    // answer, and that is remembered too: the second request doesn't call it again, which keeps a
    // broken file from being read on each redraw.
    h.apply(ReviewAction::Scroll{0.5});
    EXPECT_FALSE(h.session->true_peaks(200));
    EXPECT_FALSE(h.session->true_peaks(200));
    EXPECT_EQ(h.peaks->calls, 3);
}

// Sorted because directory iteration has no fixed order.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The saved-cuts text of one_side_review after its first cut moved 441 frames later and a cut was
// added at the gap ending at 45 s.
constexpr const char* kGoldenSavedCuts = R"({{
  "version": 1,
  "release_id": 249504,
  "recordings": [
    {{
      "path": "{}",
      "size": 23,
      "modified_ns": 1600000000000000007,
      "hash": "b989810fe3141b7d"
    }}
  ],
  "sides": [
    {{
      "name": "A",
      "file_index": 0,
      "start": 44100,
      "end": 3969000,
      "cuts": [
        {{
          "frame": 1323441,
          "confidence": 0.75,
          "flagged": false,
          "edited": true
        }},
        {{
          "frame": 1984500,
          "confidence": 1.0,
          "flagged": false,
          "edited": true
        }},
        {{
          "frame": 2646000,
          "confidence": 0.75,
          "flagged": false,
          "edited": false
        }}
      ],
      "track_count": 3,
      "mapping_flagged": false,
      "start_flagged": false
    }}
  ]
}})";

TEST(ReviewSession, AutosaveWritesGoldenFile) {
    test::TempDir dir;
    std::filesystem::path recording = dir / "side A.wav";
    // Content and time are fixed because both end up in the golden text: these are its 23 bytes,
    // and 1,600,000,000 s and 7 ns make the modified_ns that ends in 0007.
    write_file(recording, "sondrel test recording\n");
    struct timespec times[2] = {{1'600'000'000, 7}, {1'600'000'000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recording.c_str(), times, 0), 0);

    Review review = test::one_side_review();
    std::vector<std::filesystem::path> files = {recording};
    // Made from the review before it is edited, and before the review is moved into the harness
    // below.
    auto saver = make_sidecar_saver(249504, files, review);
    ASSERT_TRUE(saver);
    Harness h(std::move(review), std::move(*saver));
    // Next selects the cut at 30 s, frame 1,323,000, and a nudge of 10 adds 441 frames, which is
    // 10 ms at 44.1 kHz.
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Nudge{10});
    h.apply(ReviewAction::Add{});
    h.advance(499ms);
    h.tick();
    // Making the saver and editing must not create any file; the sidecar appears with the first
    // due save.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"side A.wav"});
    h.advance(1ms);
    h.tick();
    EXPECT_FALSE(h.session->message());
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"side A.wav", "side A.wav.sondrel.json"}));
    // The text goes through fmt, so its literal braces are doubled and the single pair takes the
    // path. The path is inserted without JSON escaping, so the temporary folder's name must
    // contain nothing that needs it.
    std::string expected =
        fmt::format(kGoldenSavedCuts, std::filesystem::canonical(recording).string());
    EXPECT_EQ(read_file(dir / "side A.wav.sondrel.json"), expected);
}

TEST(ReviewSession, SaveThatFailsMidwayKeepsPreviousFile) {
    test::TempDir dir;
    std::filesystem::path recording = dir / "a.wav";
    write_file(recording, "sondrel test recording\n");
    Review review = test::one_side_review();
    std::vector<std::filesystem::path> files = {recording};
    auto saver = make_sidecar_saver(1, files, review);
    ASSERT_TRUE(saver);
    // A folder with something in it stands where the file goes, so the final rename fails.
    std::filesystem::create_directory(dir / "a.wav.sondrel.json");
    write_file(dir / "a.wav.sondrel.json" / "earlier", "kept");

    Harness h(std::move(review), std::move(*saver));
    h.apply(ReviewAction::Next{});
    h.apply(ReviewAction::Nudge{10});
    h.advance(1s);
    h.tick();
    // The saver's own reason stands behind the session's prefix. The listing below also shows that
    // the half-finished temporary file was removed.
    EXPECT_EQ(h.message(), "couldn't save the cuts: Is a directory");
    EXPECT_EQ(read_file(dir / "a.wav.sondrel.json" / "earlier"), "kept");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"a.wav", "a.wav.sondrel.json"}));

    // The failure isn't retried after it was dismissed, so the message stays away with the real
    // saver as well.
    h.apply(ReviewAction::Dismiss{});
    h.advance(1s);
    h.tick();
    EXPECT_FALSE(h.session->message());
}

TEST(ReviewSession, SidecarSaverNeedsReadableRecordings) {
    test::TempDir dir;
    std::vector<std::filesystem::path> files = {dir / "missing.wav"};
    // The missing recording is reported when the saver is made and not at the first save, so a
    // caller learns of it before any edits could be lost.
    auto saver = make_sidecar_saver(1, files, test::one_side_review());
    ASSERT_FALSE(saver);
    EXPECT_EQ(saver.error().message(), "No such file or directory");
}

}  // namespace session_test
}  // namespace sondrel
