// The synchronous commands' work on the real App: files, identification results, settings and
// the write screen's defaults.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "core/review/saved_cuts.hpp"
#include "support/album_fixture.hpp"
#include "support/non_regular_files.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Nothing is loaded, so each command must come back with a message naming the missing step, and
// the playhead query with null.
TEST(AppCommands, AFreshAppRefusesWhatNeedsRecordingsAReleaseOrAnAcceptedReview) {
    test::AppFixture fixture;
    App& app = fixture.app();
    EXPECT_EQ(app.open_review(true).error(), "read the recordings first");
    EXPECT_EQ(app.prepare_write(WriteOptions{}).error(), "accept the review first (Enter)");
    EXPECT_EQ(app.begin_pick().error(), "no candidates to pick from");
    EXPECT_EQ(app.write_defaults().error(), "no recordings");
    EXPECT_EQ(app.review_playhead(), std::nullopt);
    EXPECT_FALSE(app.is_recording());
}

TEST(AppCommands, LoadedRecordingsWithoutAReleaseAskForTheRelease) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    IdentifyOutcome::Candidates list;
    // One blank candidate is enough for a pick to begin; its contents don't matter here.
    list.candidates = {Candidate{}};
    // load_album leaves a release behind, as other tests open a review straight after it. Storing
    // a list of candidates drops that release, which brings about the state this test needs.
    app.store_identify_outcome(IdentifyOutcome{list});
    // With recordings present the refusal moves on from "read the recordings first", so the
    // recordings are checked before the release.
    EXPECT_EQ(app.open_review(false).error(), "find the release first");
    EXPECT_TRUE(app.begin_pick());
}

TEST(AppCommands, SetFilesForgetsWhatBelongedToTheOldFilesButKeepsTheReview) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    ASSERT_TRUE(app.open_review(true));
    // An empty list is valid input and clears the files instead of failing.
    auto state = app.set_files({});
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->files.empty());
    EXPECT_EQ(state->saved_release, std::nullopt);
    EXPECT_TRUE(state->guesses.empty());
    EXPECT_TRUE(app.files().empty());
    EXPECT_FALSE(app.recordings());
    EXPECT_FALSE(app.release());
    // The open review outlasts the recordings and the release it was opened from.
    EXPECT_TRUE(app.review_open());
}

// Opening a FIFO to read normally blocks until something opens it to write, so a FIFO in place of
// either file could hang the command.
TEST(AppCommands, SetFilesNeverWaitsOnAFifoBesideOrAmongTheRecordings) {
    test::AppFixture fixture;
    App& app = fixture.app();
    struct Row {
        const char* folder;
        bool fifo_cuts;       // the saved-cuts file is a FIFO
        bool fifo_recording;  // the recording is a FIFO beside saved cuts made for it
        std::optional<std::uint64_t> saved_release;
    };
    // The first row is the control: the same set-up with two regular files does find release 42,
    // so the nulls below it come from the FIFOs.
    const Row rows[] = {
        {"usable", false, false, 42},
        {"fifo-cuts", true, false, std::nullopt},
        {"fifo-recording", false, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const fs::path folder = fixture.dir() / row.folder;
        fs::create_directory(folder);
        const fs::path recording = folder / "side.wav";
        test::write_file(recording, "not much of a recording");
        const fs::path cuts = sidecar_path(recording);
        if (row.fifo_cuts) {
            test::make_fifo(cuts);
        } else {
            const fs::path files[] = {recording};
            // The cuts are saved while the recording is still a regular file, so in the last row
            // they were made for this very path and must still be ignored.
            ASSERT_TRUE(write_saved_cuts(new_saved_cuts(42, files, {}).value(), cuts));
        }
        if (row.fifo_recording) {
            // A FIFO can't be created over an existing file, so the recording goes first.
            fs::remove(recording);
            test::make_fifo(recording);
        }
        // In the control row neither file is a FIFO, and the plain recording is passed.
        const fs::path fifo = row.fifo_cuts ? cuts : recording;
        auto state = test::call_beside_fifo(fifo, [&] { return app.set_files({recording}); });
        ASSERT_TRUE(state) << state.error();
        // The recording stays in the list even when it is a FIFO; what gets lost is the saved
        // release.
        EXPECT_EQ(state->files.size(), 1u);
        EXPECT_EQ(state->saved_release, row.saved_release);
        EXPECT_EQ(app.files(), std::vector<fs::path>{recording});
    }
}

// A release and a list of candidates replace each other: storing one clears the other.
TEST(AppCommands, FindingAReleaseEndsTheListAndAListForgetsTheRelease) {
    test::AppFixture fixture;
    App& app = fixture.app();
    IdentifyOutcome::Candidates list;
    list.candidates = {Candidate{}};
    // The index of the automatic choice must come back unchanged in the result, while the app
    // still holds a list and no release.
    list.auto_index = 0;
    const IdentifyResult listed = app.store_identify_outcome(IdentifyOutcome{list});
    EXPECT_FALSE(listed.release);
    EXPECT_EQ(listed.auto_index, 0u);
    ASSERT_TRUE(app.candidates());

    const IdentifyResult found =
        app.store_identify_outcome(test::found_outcome(test::album_release()));
    EXPECT_EQ(found.from, "the release given");
    EXPECT_FALSE(found.candidates);
    EXPECT_FALSE(app.candidates());
    EXPECT_EQ(app.release(), test::album_release());
}

// Each begin call hands out a generation, and finishing with one that a later job of the same kind
// has overtaken is refused. A find and a pick count as the same kind, a load as another.
TEST(AppCommands, AJobOvertakenByALaterOneOfItsKindStoresNothingOverIt) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    const LoadedRecordings loaded = *app.recordings();
    LoadedRecordings fewer = loaded;
    // One recording less makes the two sets distinguishable. Files and analyses belong together,
    // so both lose their last entry.
    fewer.files.pop_back();
    fewer.analyses.pop_back();

    // Two loads; the earlier one ends last.
    const LoadInput earlier_load = app.begin_load();
    const LoadInput later_load = app.begin_load();
    // The later load finishes first and is stored. When the earlier one ends it gets an error, and
    // the recordings stay as they were.
    ASSERT_TRUE(app.finish_load(fewer, later_load.generation));
    EXPECT_EQ(app.finish_load(loaded, earlier_load.generation).error(),
              "superseded by a later load");
    EXPECT_EQ(app.recordings(), fewer);

    // A find, then a pick; the find ends last. Recordings stored while the find had them out are
    // newer than the ones it gives back.
    IdentifyOutcome::Candidates list;
    list.candidates = {Candidate{}};
    app.store_identify_outcome(IdentifyOutcome{list});
    FindInput find = app.begin_find();
    EXPECT_EQ(find.recordings, fewer);
    // Starting the pick overtakes the find, although the find is still running and holds the
    // recordings.
    const auto pick = app.begin_pick();
    ASSERT_TRUE(pick);
    ASSERT_TRUE(app.finish_identify(test::found_outcome(test::album_release()), pick->generation));
    // Called without a generation, finish_load stores its recordings with no earlier begin_load to
    // match.
    app.finish_load(loaded);
    // The find gives back `fewer`, but `loaded` was stored in the meantime, so what comes back
    // must be dropped.
    app.finish_find(std::move(find.recordings));
    EXPECT_EQ(app.recordings(), loaded);
    // The find's late list is refused, so the release that the pick stored stays and no list
    // replaces it.
    EXPECT_EQ(app.finish_identify(IdentifyOutcome{list}, find.generation).error(),
              "superseded by a later search");
    EXPECT_EQ(app.release(), test::album_release());
    EXPECT_FALSE(app.candidates());
}

TEST(AppCommands, SavedSettingsForgetTheDiscogsClientARefusedOneChangesNothing) {
    test::AppFixture fixture;
    App& app = fixture.app();
    const auto client = app.discogs();
    EXPECT_EQ(app.discogs(), client) << "one client is shared until the settings change";

    Settings form = app.get_settings();
    form.snap_window_secs = "twelve";
    // A valid change goes in beside the bad number, so the checks below show that a refused save
    // keeps no part of the form.
    form.output_template = "{title}.{ext}";
    auto refused = app.save_settings(form);
    ASSERT_FALSE(refused);
    // The message starts with the settings key of the bad field, spelled with hyphens, not with
    // the field's name in the struct.
    EXPECT_TRUE(refused.error().starts_with("snap-window-secs: ")) << refused.error();
    EXPECT_EQ(app.config(), Config{});
    // The form is refused before the settings file is created.
    EXPECT_FALSE(fs::exists(app.paths().config_file));
    EXPECT_EQ(app.discogs(), client);

    form.snap_window_secs = "12.5";
    fs::create_directories(app.paths().config_file.parent_path());
    auto saved = app.save_settings(form);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->snap_window_secs, "12.5");
    // The saved number also becomes the default that the form reports.
    EXPECT_EQ(saved->defaults.snap_window_secs, "12.5");
    EXPECT_EQ(app.get_settings(), *saved);
    EXPECT_NE(test::read_file(app.paths().config_file).find("12.5"), std::string::npos);
    // The form changed nothing but the window and the template, yet the client is replaced: a
    // successful save drops it without asking which setting changed.
    EXPECT_NE(app.discogs(), client);
}

TEST(AppCommands, TwoProgramsOnOneSettingsFileKeepEachOthersSavedSettings) {
    test::AppFixture fixture;
    App& first = fixture.app();
    // A second App on the same settings file stands in for a second running program.
    auto opened =
        App::from_config(first.paths(), test::fake_seams(std::make_shared<test::FakeClock>()));
    ASSERT_TRUE(opened) << opened.error();
    App& second = *opened;
    const fs::path records = fixture.dir() / "records";
    fs::create_directories(records);
    fs::create_directories(first.paths().config_file.parent_path());

    // Both forms are open before either is saved.
    Settings first_form = first.get_settings();
    // Neither form knows what the other will save, so first_form still holds the old token and
    // record folder when it is saved last.
    Settings second_form = second.get_settings();
    second_form.discogs_token = "pasted-in-the-second";
    second_form.record_dir = records.string();
    ASSERT_TRUE(second.save_settings(second_form));
    first_form.snap_window_secs = "12";
    // Writing the whole stale form would wipe the token and the folder just saved. The save has to
    // put its one changed value on top of what the file holds now.
    auto saved = first.save_settings(first_form);
    ASSERT_TRUE(saved) << saved.error();

    auto on_disk = Config::parse(first.paths().config_file);
    ASSERT_TRUE(on_disk) << on_disk.error().message();
    EXPECT_EQ(on_disk->discogs_token, "pasted-in-the-second");
    EXPECT_EQ(on_disk->record_dir, records);
    EXPECT_EQ(on_disk->snap_window_secs, 12.0);
    // The first App's own settings must take in what the second one saved, not just its own
    // change.
    EXPECT_EQ(first.config(), *on_disk);
    // The form shows that a token is set, though this App never received one from its own user.
    EXPECT_TRUE(saved->token_set);
    EXPECT_EQ(saved->record_dir, records.string());
}

TEST(AppCommands, WriteDefaultsFollowTheSettingsTheFilesAndTheAcceptedReview) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    auto before = app.write_defaults();
    ASSERT_TRUE(before) << before.error();
    EXPECT_EQ(before->out_dir, fixture.dir().path().string());
    EXPECT_EQ(before->template_text,
              "{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}");
    // No review is accepted yet, so there are no tracks to write, but the call still succeeds
    // because recordings are loaded.
    EXPECT_EQ(before->tracks, 0u);
    EXPECT_TRUE(before->flac);

    Settings form = app.get_settings();
    form.format = "wav";
    fs::create_directories(app.paths().config_file.parent_path());
    ASSERT_TRUE(app.save_settings(form));
    ASSERT_TRUE(app.open_review(true));
    auto view = app.apply_review_action(ReviewAction::Accept{});
    // Accepting may ask for confirmation first, and Yes answers it. Each step tests `view` before
    // using it, since an action can also return an error.
    if (view && view->outcome != "write") view = app.apply_review_action(ReviewAction::Yes{});
    ASSERT_TRUE(view && view->outcome == "write");
    auto after = app.write_defaults();
    ASSERT_TRUE(after) << after.error();
    // The accepted review supplies the track count, and the format saved above turns `flac` off.
    EXPECT_EQ(after->tracks, test::album_release().tracks.size());
    EXPECT_FALSE(after->flac);
    EXPECT_FALSE(after->normalize);
}

}  // namespace
}  // namespace sondrel
