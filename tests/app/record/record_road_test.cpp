// The whole road of a recorded record: two sides recorded into one file from a synthetic input,
// followed live, stopped automatically, then read, analysed and reviewed.

#include <gtest/gtest.h>

#include "core/analysis/file_analysis.hpp"
#include "record_fixture.hpp"
#include "support/collecting_sink.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::Stretch;
using namespace std::chrono_literals;

constexpr double kRate = test::kRecordRate;

// Listed lengths count each track's pause after it, as listings do.
const Release kRelease = test::release_of_sides({{"A1", 23}, {"A2", 15}, {"B1", 18}, {"B2", 20}});

// Lead-in, A1, pause, A2, the flip (the needle lifted), B1, pause, B2, run-out.
const std::vector<Stretch> kRecord = {{2, false}, {20, true},        {3, false},
                                      {15, true}, {10, false, true}, {15, true},
                                      {3, false}, {20, true},        {21, false}};

// In seconds, the script puts A1 at 2 to 22, A2 at 25 to 40, the flip at 40 to 50, B1 at 50 to 65,
// B2 at 68 to 88 and the run-out up to 109. The expected starts and cuts below are read off this
// line, counted from the start of the file and not of the side.
TEST(RecordRoad, TwoSidesFollowedLiveStopAutomaticallyAndReviewWithCutsInTheSilences) {
    auto source = std::make_shared<test::ScriptedSource>();
    source->script = kRecord;
    test::RecordFixture fixture(source);
    App& app = fixture.app();
    app.store_release(kRelease);
    auto ready = fixture.ready();
    ASSERT_TRUE(ready) << ready.error();
    ASSERT_EQ(ready->sides.size(), 2U);
    ASSERT_TRUE(app.record_start());

    // Plays on to the end of the given stretch, so the counts have to rise from call to call. The
    // audio is in the recorder before the clock moves and the status is asked for.
    const auto status_after = [&](std::size_t stretches) {
        fixture.play_to(stretches);
        fixture.advance(1s);
        auto status = app.record_status();
        EXPECT_TRUE(status) << status.error();
        EXPECT_TRUE(status->live);
        return *status;
    };
    {
        SCOPED_TRACE("side A playing");
        // Three stretches end at 25 s, after the pause that follows A1.
        RecordStatus status = status_after(3);
        EXPECT_TRUE(status.recording);
        EXPECT_EQ(status.live->current, 0U);
        EXPECT_FALSE(status.live->waiting);
        EXPECT_EQ(status.live->side.name, "A");
        EXPECT_NEAR(static_cast<double>(*status.live->side.start) / kRate, 2.0, 0.05);
        EXPECT_EQ(status.countdown, std::nullopt);
    }
    {
        SCOPED_TRACE("the flip");
        // At 50 s the needle has been up for ten seconds. Side B is already the current one, but
        // it has not started, so the view still waits.
        RecordStatus status = status_after(5);
        EXPECT_EQ(status.live->current, 1U);
        EXPECT_TRUE(status.live->waiting);
        EXPECT_EQ(status.live->flip_from, "A");
        EXPECT_EQ(status.live->sides,
                  (std::vector<SideMarkDto>{{"A", true, true}, {"B", false, false}}));
        EXPECT_EQ(status.countdown, std::nullopt);
    }
    {
        SCOPED_TRACE("side B playing");
        RecordStatus status = status_after(8);
        EXPECT_EQ(status.live->side.name, "B");
        EXPECT_FALSE(status.live->waiting);
        ASSERT_EQ(status.live->side.cuts.size(), 1U);
        // The cut may fall anywhere in the pause between B1 and B2, 65 to 68 s.
        const double cut = static_cast<double>(status.live->side.cuts[0].frame) / kRate;
        EXPECT_GE(cut, 65.0);
        EXPECT_LE(cut, 68.0);
    }
    {
        SCOPED_TRACE("the run-out");
        // The 21 s of run-out are enough for the last side to count as finished, which starts the
        // countdown at 5.
        RecordStatus status = status_after(9);
        EXPECT_TRUE(status.live->finished);
        EXPECT_EQ(status.countdown, 5U);
    }
    // The script is played out, so only the clock changes here: each second advanced takes one off
    // the countdown.
    for (std::uint64_t left : {4U, 3U, 2U, 1U, 0U}) {
        fixture.advance(1s);
        EXPECT_EQ(app.record_status()->countdown, left);
    }
    auto waveform = app.record_waveform(200);
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->size(), 4U + 200 * 9);

    // The page stops the recording at 0.
    auto files = app.stop_recording();
    ASSERT_TRUE(files) << files.error();
    // An empty list also shows that the feed lost nothing, since dropped audio would leave a note.
    EXPECT_TRUE(app.recording_notes().empty());
    const fs::path path = fixture.folder() / "The Testers - Tones.wav";
    ASSERT_EQ(app.files(), std::vector{path});

    test::CollectingSink sink;
    auto loaded = analyze_files(app.files(), sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // 109 s at 44100 Hz are 4806900 frames; an exact match means that no frame was lost or added
    // between the feed and the file.
    EXPECT_EQ(loaded->analyses.at(0).format.frames,
              test::script_frames(kRecord, test::kRecordRate));
    // The review is built from the stored recordings, so they go in before it is opened.
    app.store_recordings(std::move(*loaded));
    auto analyzed = app.open_review(true);
    ASSERT_TRUE(analyzed) << analyzed.error();
    const ReviewView& review = analyzed->review;
    ASSERT_EQ(review.sides.size(), 2U);
    struct Expected {
        const char* name;
        double start;
        double pause_from;
        double pause_to;
    };
    // Both sides lie in the one file, so side B starts at 50 s and not at 0.
    const Expected expected[] = {{"A", 2.0, 22.0, 25.0}, {"B", 50.0, 65.0, 68.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SideView& side = review.sides[i];
        EXPECT_EQ(side.name, expected[i].name);
        // The review's start may be off by a second, where the live view of side A was held to
        // 0.05 s.
        EXPECT_NEAR(static_cast<double>(side.start) / kRate, expected[i].start, 1.0);
        ASSERT_EQ(side.cuts.size(), 1U);
        const double cut = static_cast<double>(side.cuts[0].frame) / kRate;
        EXPECT_GE(cut, expected[i].pause_from);
        EXPECT_LE(cut, expected[i].pause_to);
    }
}

}  // namespace
}  // namespace sondrel
