/*
 * Drives the App's recording commands against a scripted input. Getting ready opens the input,
 * starting creates the WAV file, the status reports the meter and the countdown, and a stop or a
 * discard ends the record state and releases the input. The fixture plays the script stretch by
 * stretch and moves the time on in steps, so a side of 43 s needs no real waiting. The source
 * counts how often it was opened and closed, which shows who still holds it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/record/recording.hpp"
#include "record_fixture.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::RecordFixture;
using test::ScriptedSource;
using test::Stretch;
using namespace std::chrono_literals;

// Without a script the input opens but has nothing to play, which is enough for tests of names,
// states and refusals.
std::shared_ptr<ScriptedSource> source_of(std::vector<Stretch> script = {}) {
    auto source = std::make_shared<ScriptedSource>();
    source->script = std::move(script);
    return source;
}

// One side of one track listed at 30 s: 20 s of music followed by 21 s of quiet ends it.
const std::vector<Stretch> kOneSide = {{2, false}, {20, true}, {21, false}};
// The script lasts 2 + 20 + 21 = 43 s at 44100 frames a second, and a frame takes 6 bytes: two
// channels of 24 bits. That makes 11377800 bytes of samples, and the file holds 68 bytes besides
// them.
constexpr std::uint64_t kOneSideBytes = 68 + 43 * 44100 * 6;
const Release kOneTrack = test::release_of_sides({{"A1", 30}});

// Success becomes an empty text, so a test can compare without first checking which of the two it
// has; error() on a success would be undefined.
std::string error_of(const std::expected<void, std::string>& result) {
    return result ? "" : result.error();
}

TEST(RecordCommands, RefuseWithoutARecordState) {
    RecordFixture fixture(source_of());
    App& app = fixture.app();
    // Getting ready is the first step, so it asks for the release, while the commands after it ask
    // for the ready state.
    EXPECT_EQ(app.begin_record_ready().error(), "find the release first");
    EXPECT_EQ(app.record_start().error(), "get ready to record first");
    EXPECT_EQ(app.record_status().error(), "get ready to record first");
    EXPECT_EQ(app.record_waveform(10).error(), "get ready to record first");
    EXPECT_EQ(app.record_keep().error(), "get ready to record first");
    EXPECT_EQ(app.record_hold(true).error(), "get ready to record first");
    EXPECT_EQ(app.stop_recording().error(), "get ready to record first");
    EXPECT_EQ(app.discard_recording().error(), "get ready to record first");
    // Closing has no result to check: without a record state it does nothing.
    app.record_close();
    EXPECT_FALSE(app.is_recording());
}

TEST(RecordReadyJob, FailsWithTheFolderReleaseAndInputTexts) {
    auto source = source_of();
    const Release listed = test::release_of_sides({{"A1", 30}});
    const AnalysisOptions options;
    {
        SCOPED_TRACE("no folder");
        auto state = prepare_recording(test::scripted_opener(source), Config{}, listed, options,
                                       std::nullopt);
        EXPECT_EQ(state.error(),
                  "there's no folder to record to: choose a recordings folder in Settings");
    }
    test::TempDir dir;
    Config config;
    config.record_dir = dir / "gone";
    {
        SCOPED_TRACE("a folder that doesn't exist");
        auto state =
            prepare_recording(test::scripted_opener(source), config, listed, options, dir.path());
        // The folder passed last does exist, yet the error names the configured one: a folder in
        // the settings is not quietly replaced by the fallback.
        EXPECT_EQ(state.error(), "the recordings folder " + (dir / "gone").string() +
                                     " doesn't exist: choose another in Settings");
    }
    config.record_dir = dir.path();
    {
        SCOPED_TRACE("no tracks");
        auto state = prepare_recording(test::scripted_opener(source), config, Release{}, options,
                                       std::nullopt);
        EXPECT_EQ(state.error(),
                  "this release lists no tracks on Discogs, so there's nothing to follow: pick "
                  "another release");
    }
    {
        SCOPED_TRACE("the input");
        // Folder and release are both good here, so the input's own error comes through unchanged.
        source->open_error = "the input device 'Mic' isn't connected";
        auto state =
            prepare_recording(test::scripted_opener(source), config, listed, options, std::nullopt);
        EXPECT_EQ(state.error(), "the input device 'Mic' isn't connected");
    }
    // Counts over all the cases above: a bad folder or an empty release is refused before the
    // input is opened.
    EXPECT_EQ(source->opened, 0);
}

TEST(RecordReadyJob, ADeletedFolderFailsWithItsPath) {
    // Only the path leaves the lambda. Its TempDir is destroyed on return and nothing creates
    // "records", so the path names no folder.
    const fs::path folder = [] {
        test::TempDir gone;
        return gone / "records";
    }();
    RecordFixture fixture(source_of(), folder.string());
    fixture.app().store_release(kOneTrack);
    EXPECT_EQ(fixture.ready().error(), "the recordings folder " + folder.string() +
                                           " doesn't exist: choose another in Settings");
}

TEST(RecordReady, DescribesTheOpenedInput) {
    auto source = source_of();
    source->info.note = "Recording at 44.1 kHz";
    source->info.advice = "Set the level to 100.";
    RecordFixture fixture(source);
    // Side A lists 200 + 100 = 300 s in two tracks and side B 250 s in one, which the side checks
    // below rely on.
    fixture.app().store_release(test::release_of_sides({{"A1", 200}, {"A2", 100}, {"B1", 250}}));
    auto ready = fixture.ready();
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_EQ(ready->device, "Test input");
    // Unset settings ask for 96 kHz and 24 bits; the input's own rate is what is recorded.
    EXPECT_EQ(ready->format, (FormatDto{44100, 24, 2}));
    EXPECT_EQ(ready->note, "Recording at 44.1 kHz");
    EXPECT_EQ(ready->advice, "Set the level to 100.");
    EXPECT_FALSE(ready->dither);
    EXPECT_EQ(ready->path, (fixture.folder() / "The Testers - Tones.wav").string());
    // Bytes divided by the byte rate: 44100 frames of 6 bytes are 264600 bytes a second, which
    // gives about 16228 s, or four and a half hours.
    EXPECT_DOUBLE_EQ(ready->max_secs, 4293918719.0 / 264600);
    ASSERT_EQ(ready->sides.size(), 2U);
    EXPECT_EQ(ready->sides[0].name, "A");
    EXPECT_EQ(ready->sides[0].tracks, 2U);
    EXPECT_EQ(ready->sides[0].expected_secs, 300.0);
    EXPECT_EQ(ready->sides[1].name, "B");
    EXPECT_EQ(ready->sides[1].tracks, 1U);
}

TEST(RecordReady, TheEarlierOfTwoOverlappingReadiesIsSupersededAndClosesItsInput) {
    auto source = source_of();
    RecordFixture fixture(source);
    App& app = fixture.app();
    app.store_release(kOneTrack);
    // Both begin before either one opens, so the second is already the current one when the first
    // comes to finish.
    auto first = app.begin_record_ready();
    auto second = app.begin_record_ready();
    ASSERT_TRUE(first && second);
    auto first_open = record_ready_job(std::move(*first));
    auto second_open = record_ready_job(std::move(*second));
    ASSERT_TRUE(first_open && second_open);
    EXPECT_EQ(source->opened, 2);

    EXPECT_EQ(app.finish_record_ready(std::move(*first_open)).error(),
              "superseded by a later open");
    // The refused ready has to close the input it opened, or the device would stay in use with
    // nobody left to release it.
    EXPECT_EQ(source->closed, 1);
    ASSERT_TRUE(app.finish_record_ready(std::move(*second_open)));
    EXPECT_EQ(source->closed, 1);
    ASSERT_TRUE(app.record_status());

    // A later ready drops the earlier input before its own opens.
    ASSERT_TRUE(app.begin_record_ready());
    // Beginning is enough to close the input held so far; no job has run for the new ready yet.
    EXPECT_EQ(source->closed, 2);
    EXPECT_EQ(app.record_status().error(), "get ready to record first");
}

// Builds the expected bytes: the column count in 4 bytes, then 9 bytes for each column, all zero
// but for a last block of one 4 per column. Five columns make 4 + 45 = 49 bytes, the last five of
// them 4.
std::vector<std::uint8_t> blank_waveform(std::uint32_t columns) {
    std::vector<std::uint8_t> bytes(4 + columns * 9, 0);
    std::memcpy(bytes.data(), &columns, 4);
    std::fill(bytes.end() - columns, bytes.end(), std::uint8_t{4});
    return bytes;
}

TEST(RecordStatus, BeforeRecordingShowsNothingLiveAndBlankColumns) {
    RecordFixture fixture(source_of());
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    auto status = app.record_status();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->recording);
    EXPECT_EQ(status->live, std::nullopt);
    EXPECT_EQ(status->countdown, std::nullopt);
    EXPECT_EQ(status->must_stop, std::nullopt);
    EXPECT_EQ(status->bytes, 44U);
    EXPECT_EQ(status->meter.peak_db, (std::vector<double>{-120.0, -120.0}));
    // Pairs of columns asked for and columns given: the count is held between 1 and 8192, so 0
    // gives 1 and 10000 gives 8192.
    for (auto [columns, shown] : {std::pair{0U, 1U}, {5U, 5U}, {10000U, 8192U}}) {
        EXPECT_EQ(app.record_waveform(columns), blank_waveform(shown)) << columns;
    }
}

TEST(RecordStatus, CountsDownFiveSecondsOnceTheRecordLooksFinished) {
    // The side itself, then two more rounds of 10 s of music and 21 s of quiet, so the record can
    // look finished three times.
    auto source = source_of(
        {{2, false}, {20, true}, {21, false}, {10, true}, {21, false}, {10, true}, {21, false}});
    RecordFixture fixture(source);
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    ASSERT_TRUE(app.record_start());
    const auto countdown = [&] {
        auto status = app.record_status();
        // Live data must be there, so that an empty countdown means that none is running and not
        // that nothing was analysed.
        EXPECT_TRUE(status && status->live);
        return status ? status->countdown : std::nullopt;
    };

    fixture.play_to(2);
    EXPECT_EQ(countdown(), std::nullopt);  // the side still plays
    fixture.play_to(3);
    // The status may reuse its last analysis for a short while. A second later it looks at the
    // audio again and sees the quiet.
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 5U);
    fixture.advance(1500ms);
    EXPECT_EQ(countdown(), 4U);  // 3.5 s left, rounded up
    fixture.advance(3500ms);
    // 1.5 s and 3.5 s make the full five. After that the value stays at 0 instead of going below,
    // and recording goes on until someone stops it.
    EXPECT_EQ(countdown(), 0U);
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 0U);

    // Keeping on recording: no countdown until the record plays again and ends again.
    ASSERT_TRUE(app.record_keep());
    fixture.advance(1s);
    EXPECT_EQ(countdown(), std::nullopt);
    fixture.play_to(4);
    fixture.advance(1s);
    // The music has undone the earlier end, so the next quiet counts as a new one in spite of the
    // keep.
    EXPECT_EQ(countdown(), std::nullopt);
    fixture.play_to(5);
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 5U);

    // Music coming again cancels the countdown; the next end starts it afresh.
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 4U);
    fixture.play_to(6);
    fixture.advance(1s);
    EXPECT_EQ(countdown(), std::nullopt);
    fixture.play_to(7);
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 5U);

    // A hold stops the countdown; letting go starts it afresh.
    fixture.advance(2s);
    ASSERT_TRUE(app.record_hold(true));
    fixture.advance(1s);
    EXPECT_EQ(countdown(), std::nullopt);
    ASSERT_TRUE(app.record_hold(false));
    fixture.advance(1s);
    EXPECT_EQ(countdown(), 5U);
}

// Music that comes back a moment before the countdown runs out, within the interval the last
// analysis may be kept for: the stop is judged on it, and called off.
TEST(RecordStatus, JudgesTheStopOnTheNewestAudio) {
    RecordFixture fixture(source_of({{2, false}, {20, true}, {21, false}, {10, true}}));
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    ASSERT_TRUE(app.record_start());
    fixture.play_to(3);
    fixture.advance(1s);
    ASSERT_EQ(app.record_status()->countdown, 5U);
    fixture.advance(4900ms);
    // 0.1 s is left, and rounding up still shows 1.
    ASSERT_EQ(app.record_status()->countdown, 1U);
    fixture.play_to(4);
    // Now 5.05 s have passed, so the countdown would be over, but the last analysis is just 150 ms
    // old and knows nothing of the new music. Reusing it would end the recording in the middle of
    // a track.
    fixture.advance(150ms);
    const auto status = app.record_status();
    ASSERT_TRUE(status && status->live);
    EXPECT_EQ(status->countdown, std::nullopt);
    EXPECT_FALSE(status->live->finished);
}

TEST(RecordKeep, WithoutACountdownChangesNothing) {
    RecordFixture fixture(source_of(kOneSide));
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    fixture.record_script();
    // The whole side has been recorded, but no status has been asked for since, so no countdown
    // has begun. A keep remembered from here would suppress the one expected below.
    ASSERT_TRUE(app.record_keep());  // nothing pending yet: keep stays off
    fixture.advance(1s);
    EXPECT_EQ(app.record_status()->countdown, 5U);
}

TEST(RecordStop, KeepsTheFileAndTheReleaseAndLeavesTheNotesForTheAnalysis) {
    struct Row {
        std::vector<std::uint64_t> clips;
        std::vector<std::string> notes;
    };
    const std::string advice = "; for the cleanest sound, lower the input gain and record again";
    // Clips are given as frame numbers. Frame 44100 * 12 lies at 0:12. In the last row 44100 * 61
    // / 2 is 30.5 s and comes before the clip at 25 s, yet the note must name 0:25: the earliest
    // clip, not the first in the list.
    for (const Row& row :
         {Row{{}, {}},
          Row{{44100 * 12}, {"1 sample clipped on the way in, the first at 0:12" + advice}},
          Row{{44100 * 61 / 2, 44100 * 25},
              {"2 samples clipped on the way in, the first at 0:25" + advice}}}) {
        SCOPED_TRACE(row.clips.size());
        auto source = source_of(kOneSide);
        source->clip_frames = row.clips;
        RecordFixture fixture(source);
        App& app = fixture.app();
        app.store_release(kOneTrack);
        ASSERT_TRUE(fixture.ready());
        fixture.record_script();
        auto files = app.stop_recording();
        ASSERT_TRUE(files) << files.error();
        const fs::path path = fixture.folder() / "The Testers - Tones.wav";
        ASSERT_EQ(files->files.size(), 1U);
        EXPECT_EQ(files->files[0].path, path.string());
        // The recording becomes the App's file and the release stays, so the analysis can follow
        // without choosing either again.
        EXPECT_EQ(app.files(), std::vector{path});
        EXPECT_EQ(app.release(), kOneTrack);
        EXPECT_EQ(app.recording_notes(), row.notes);
        EXPECT_EQ(fs::file_size(path), kOneSideBytes);
        EXPECT_EQ(app.record_status().error(), "get ready to record first");
        EXPECT_EQ(source->closed, 1);
    }
}

TEST(RecordStop, AStreamErrorIsReportedAndWhatWasRecordedKept) {
    auto source = source_of(kOneSide);
    // The error comes after the last stretch, so all 43 s are in the file and its size can be
    // checked in full.
    source->error_at_end = StreamError{StreamErrorKind::DeviceNotAvailable, "device gone"};
    RecordFixture fixture(source);
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    fixture.record_script();
    // The error reaches the status at a moment the test doesn't control, so it polls instead of
    // reading once.
    test::wait_until([&] { return app.record_status()->must_stop.has_value(); });
    EXPECT_EQ(app.record_status()->must_stop,
              "the input device stopped: device gone; what was recorded is kept");
    ASSERT_TRUE(app.stop_recording());
    // The note is worded for after the stop, unlike the status text above, which asks for one.
    EXPECT_EQ(app.recording_notes(),
              std::vector<std::string>{"the input device stopped: device gone; the recording "
                                       "stopped there, and what was recorded is kept"});
    EXPECT_EQ(fs::file_size(app.files().at(0)), kOneSideBytes);
}

TEST(RecordStart, NamesTheNextRecordingAfterTheTakenNames) {
    RecordFixture fixture(source_of());
    App& app = fixture.app();
    app.store_release(kOneTrack);
    // One byte is enough to take the name. The temporary stream closes the file at the end of the
    // statement, before the next name is chosen.
    std::ofstream(fixture.folder() / "The Testers - Tones.wav").put('x');
    auto ready = fixture.ready();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->path, (fixture.folder() / "The Testers - Tones (2).wav").string());
    ASSERT_TRUE(app.record_start());
    // The refused second start leaves the running recording alone, as the stop below still finds
    // it.
    EXPECT_EQ(error_of(app.record_start()), "already recording");
    ASSERT_TRUE(app.stop_recording());
    EXPECT_EQ(app.files(), std::vector{fixture.folder() / "The Testers - Tones (2).wav"});

    ASSERT_TRUE(fixture.ready());
    ASSERT_TRUE(app.record_start());
    // The first two names are taken by the placed file and the recording before. The file is there
    // as soon as recording starts, so its name is taken at once.
    EXPECT_TRUE(fs::exists(fixture.folder() / "The Testers - Tones (3).wav"));
}

TEST(RecordWhileRecording, RefusesNewFilesAndReadiesAndKeepsRecordingOnClose) {
    RecordFixture fixture(source_of());
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    ASSERT_TRUE(app.record_start());
    EXPECT_EQ(app.set_files({fixture.dir() / "other.wav"}).error(), "stop the recording first");
    EXPECT_EQ(app.begin_record_ready().error(), "already recording");
    // Closing while recording is ignored, so leaving the screen can't cut a recording short.
    app.record_close();
    EXPECT_TRUE(app.is_recording());
    // The running recording joins the files when it is stopped, not before.
    EXPECT_TRUE(app.files().empty());

    // Stopped: closing releases the input, and new files are taken.
    ASSERT_TRUE(app.stop_recording());
    ASSERT_TRUE(fixture.ready());
    app.record_close();
    EXPECT_EQ(app.record_status().error(), "get ready to record first");
    // One close came from the stop and one from closing the screen after the second ready.
    EXPECT_EQ(fixture.source().closed, 2);
    ASSERT_TRUE(fixture.ready());
    // An empty list is accepted too, and setting files ends a ready state that isn't recording.
    auto files = app.set_files({});
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->files.empty());
    EXPECT_EQ(app.record_status().error(), "get ready to record first");
}

TEST(RecordDiscard, DeletesTheFileAndEndsTheRecordScreen) {
    RecordFixture fixture(source_of(kOneSide));
    App& app = fixture.app();
    app.store_release(kOneTrack);
    ASSERT_TRUE(fixture.ready());
    fixture.record_script();
    const fs::path path = fixture.folder() / "The Testers - Tones.wav";
    // The file exists before any stop, so a discard has something on disk to delete.
    EXPECT_TRUE(fs::exists(path));
    ASSERT_TRUE(app.discard_recording());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(app.record_status().error(), "get ready to record first");
    // A discarded recording must not stay behind as a file to analyse, since its path no longer
    // exists.
    EXPECT_TRUE(app.files().empty());
}

}  // namespace
}  // namespace sondrel
