// The write job through the real App: accepted review, export to FLAC, the checks around it.

#include "app/write/write_job.hpp"

#include <gtest/gtest.h>

#include "../state/app_fixture.hpp"
#include "support/album_fixture.hpp"
#include "support/collecting_sink.hpp"
#include "support/quiet_stubs.hpp"
#include "support/run.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Opens the review, accepts it and, where that does not yet give "write", answers one question
// with Yes. The ASSERT macros return from this helper only, so after a failure here the calling
// test still runs on, with a review that may not be accepted.
void accept(App& app) {
    ASSERT_TRUE(app.open_review(true));
    auto view = app.apply_review_action(ReviewAction::Accept{});
    ASSERT_TRUE(view) << view.error();
    if (view->outcome != "write") view = app.apply_review_action(ReviewAction::Yes{});
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->outcome, "write");
}

// Sets only the output folder. Everything else stays at its default, so the tests using this also
// rely on FLAC being the default format.
WriteOptions flac_into(const fs::path& out) {
    WriteOptions options;
    options.out_dir = out.string();
    return options;
}

TEST(WriteJob, WritesEveryTrackAsTaggedFlacAndAsksForAcceptanceAgainAfterwards) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    accept(app);
    auto job = app.prepare_write(flac_into(fixture.dir() / "out"));
    ASSERT_TRUE(job) << job.error();
    // Replaces the cover fetch with one that fails at once, so the result does not depend on the
    // network. The failure must not fail the job: its text comes back in the summary's cover line,
    // after "No cover art: ".
    job->fetch_cover = [](const Release&, ProgressSink&) -> std::expected<CoverArt, std::string> {
        return std::unexpected(std::string("Discogs has no image for this release"));
    };
    test::QuietSink sink;
    // The job is moved into the run, so `job` must not be used after this line.
    auto summary = run_write_job(std::move(*job), sink);
    ASSERT_TRUE(summary) << summary.error();
    // The commit went through its journal beside the settings, and deleted it at its end.
    const fs::path journals = fixture.dir() / "config" / "export-journals";
    // The folder must exist as well as be empty: its presence shows that the write used it, and
    // is_empty throws on a missing path.
    EXPECT_TRUE(fs::is_directory(journals));
    EXPECT_TRUE(fs::is_empty(journals));
    EXPECT_EQ(summary->cover, "No cover art: Discogs has no image for this release");
    EXPECT_TRUE(summary->covers.empty());
    EXPECT_EQ(summary->normalized, std::nullopt);
    EXPECT_EQ(summary->release_line, release_line(*app.release()));
    EXPECT_EQ(summary->attribution, attribution_text(app.release()->id));
    // With no tracks the loop below would check nothing and the test would pass.
    ASSERT_FALSE(summary->tracks.empty());
    for (const WrittenTrackDto& track : summary->tracks) {
        SCOPED_TRACE(track.path);
        EXPECT_EQ(fs::path(track.path).extension(), ".flac");
        // `flac -t` decodes the whole file without writing output, so this covers the audio stream
        // and not just the tags read below.
        test::run_ok({"flac", "-t", "-s", track.path});
        EXPECT_EQ(test::run_ok({"metaflac", "--show-tag=TITLE", track.path}),
                  "TITLE=" + track.title + "\n");
        EXPECT_EQ(test::run_ok({"metaflac", "--show-tag=ALBUM", track.path}),
                  "ALBUM=" + app.release()->title + "\n");
    }
    // finish_write closes the review and ends its acceptance, so the same options that worked
    // above are now refused.
    app.finish_write();
    EXPECT_FALSE(app.review_open());
    EXPECT_EQ(app.prepare_write(flac_into(fixture.dir() / "out")).error(),
              "accept the review first (Enter)");
}

TEST(WriteJob, TheSummaryWarnsOfAnInterruptedExportLeftAsItWas) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    accept(app);
    const fs::path journals = fixture.dir() / "config" / "export-journals";
    fs::create_directories(journals);
    const fs::path left = journals / "left.journal";
    // The stray record has to be in place before the job is prepared and run. Its content is one
    // that cannot be read back, so the export can neither be finished nor undone from it.
    test::write_file(left, "sondrel export commit 2\nsomething else\n");
    auto job = app.prepare_write(flac_into(fixture.dir() / "out"));
    ASSERT_TRUE(job) << job.error();
    // A job without a cover fetch still has to run to its end.
    job->fetch_cover = nullptr;
    test::QuietSink sink;
    auto summary = run_write_job(std::move(*job), sink);
    ASSERT_TRUE(summary) << summary.error();
    // Calling back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(summary->warnings.empty());
    // Only the last warning is compared; others may stand before it.
    EXPECT_EQ(summary->warnings.back(),
              "an interrupted export was left as it was: its record cannot be read; check the "
              "album it was writing, then delete " +
                  left.string());
    // The record is kept, since the warning asks the user to delete it after checking the album.
    EXPECT_TRUE(fs::exists(left));
}

TEST(WriteJob, ACancelledWriteLeavesTheReviewOpenAndAccepted) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    accept(app);
    const fs::path out = fixture.dir() / "out";
    auto job = app.prepare_write(flac_into(out));
    ASSERT_TRUE(job) << job.error();
    test::CollectingSink cancelled;
    // The sink is cancelled before the run starts, so the job meets the cancellation at its first
    // check and the expected text can say that nothing was written.
    cancelled.cancel();
    auto summary = run_write_job(std::move(*job), cancelled);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), "cancelled; nothing written");
    EXPECT_TRUE(app.review_open());
    EXPECT_TRUE(app.accepted());
    // Preparing again succeeds, so the cancelled run gave up its claim as the running write and
    // kept the acceptance. Only a finished write, as in the first test, asks for a new one.
    EXPECT_TRUE(app.prepare_write(flac_into(out)));
}

TEST(WriteJob, RefusesAReviewOfAnotherReleaseAndASecondExportAtOnce) {
    test::AppFixture fixture;
    fixture.load_album();
    App& app = fixture.app();
    EXPECT_EQ(app.prepare_write({}).error(), "accept the review first (Enter)");
    accept(app);
    {
        // `first` is never run, yet while it lives it counts as the running write. The braces end
        // its life, which lets the next prepare_write succeed.
        auto first = app.prepare_write(flac_into(fixture.dir() / "out"));
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(app.prepare_write(flac_into(fixture.dir() / "out")).error(),
                  "a write is already running");
    }
    EXPECT_TRUE(app.prepare_write(flac_into(fixture.dir() / "out")));

    // A copy that differs in its id alone. Storing an outcome for it must drop the acceptance
    // given to the earlier release, or the user would export something never reviewed.
    Release other = *app.release();
    other.id += 1;
    app.store_identify_outcome(test::found_outcome(other));
    EXPECT_EQ(app.prepare_write({}).error(), "accept the review first (Enter)");
}

TEST(WriteJob, TruePeakAnd24BitNeedNormalizeAndABadTemplateIsNamed) {
    const Release release = test::album_release();
    const std::vector<fs::path> files = {"/music/a.wav"};
    WriteOptions choices;
    choices.normalize = false;
    choices.true_peak = true;
    choices.to_24_bit = true;
    // Calls the builder directly, without an App. With normalize off, the two choices that depend
    // on it are dropped silently rather than refused.
    auto job = build_write_job(choices, Config{}, files, {}, release, {});
    ASSERT_TRUE(job) << job.error();
    EXPECT_FALSE(job->settings.true_peak);
    EXPECT_FALSE(job->settings.to_24_bit);
    // Neither the options nor the settings name a folder, so the first recording's folder is
    // taken.
    EXPECT_EQ(job->settings.out_dir, fs::path("/music"));

    // Only normalize changes, so the kept choices below are due to it alone.
    choices.normalize = true;
    job = build_write_job(choices, Config{}, files, {}, release, {});
    ASSERT_TRUE(job) << job.error();
    EXPECT_TRUE(job->settings.true_peak);
    EXPECT_TRUE(job->settings.to_24_bit);

    Config slash;
    // The leading slash makes the template an absolute path. The file list in the call is empty
    // too, yet the template's error is the one reported.
    slash.output_template = "/{title}.{ext}";
    EXPECT_EQ(build_write_job(choices, slash, {}, {}, release, {}).error(),
              "output-template in Settings: template must be a relative path inside the output "
              "folder");
}

TEST(ResolveOutputDir, TakesTheGivenFolderThenTheSettingThenTheFirstRecordingsFolder) {
    Config with_dir;
    with_dir.output_dir = "/set";
    const std::vector<fs::path> files = {"/music/side a.wav", "/other/b.wav"};
    // Blanks and tabs around the given folder are trimmed: "  /given \t" becomes "/given".
    EXPECT_EQ(resolve_output_dir("  /given \t", with_dir, files).value(), fs::path("/given"));
    // A folder of blanks alone counts as not given, so the setting is used.
    EXPECT_EQ(resolve_output_dir("   ", with_dir, files).value(), fs::path("/set"));
    // Only the first recording counts; "/other" plays no part.
    EXPECT_EQ(resolve_output_dir("", Config{}, files).value(), fs::path("/music"));
    EXPECT_EQ(resolve_output_dir("", Config{}, {}).error(), "no recordings");
    const std::vector<fs::path> empty = {fs::path()};
    EXPECT_EQ(resolve_output_dir("", Config{}, empty).error(),
              "cannot make an empty path absolute");
    // A bare file name has no parent folder of its own, so it is made absolute before the folder
    // is taken, which gives the current directory.
    const std::vector<fs::path> relative = {"take.wav"};
    EXPECT_EQ(resolve_output_dir("", Config{}, relative).value(), fs::current_path());
}

}  // namespace
}  // namespace sondrel
