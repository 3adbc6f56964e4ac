// The long commands' tasks on the real App: what each takes out of the App, what it stores, and
// what it answers, with Discogs played by the fake server.

#include "app/jobs/tasks.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../state/app_fixture.hpp"
#include "support/album_fixture.hpp"
#include "support/fake_discogs.hpp"

namespace sondrel {
namespace {

using Json = nlohmann::json;

// A release with two tracks as the fake server sends it. The ID is a parameter so that it can
// match the address it is served under.
std::string album_json(std::uint64_t id) {
    test::FakeRelease release;
    release.id = id;
    release.title = "Found Album";
    release.tracks = {{"A1", "One", "3:00"}, {"A2", "Two", "3:30"}};
    return test::release_json(release);
}

TEST(FindReleaseTask, StoresTheReleaseGivenAndPutsTheRecordingsBack) {
    test::FakeDiscogs discogs;
    discogs.serve_release(4242, album_json(4242));
    test::AppFixture fixture(discogs.base_url());
    fixture.load_album();
    // Copied before the task runs, because the task takes the recordings out of the App while it
    // works and the test must see the same ones return.
    const LoadedRecordings loaded = *fixture.app().recordings();
    auto channel = std::make_shared<test::MessageLog>();

    // The reference has blanks around it and an "r" in front, and still leads to release 4242.
    auto answer = find_release_task(fixture.holder(), 1, {"release", " r4242 "}, channel);
    ASSERT_TRUE(answer) << answer.error();
    const Json reply = Json::parse(*answer);
    EXPECT_EQ(reply["release"]["id"], 4242);
    EXPECT_EQ(reply["release"]["title"], "Found Album");
    EXPECT_EQ(reply["from"], "the release given");
    // An ID names one release, so there is no list to choose from.
    EXPECT_TRUE(reply["candidates"].is_null());
    EXPECT_EQ(reply["attribution"], "Data provided by Discogs.");
    EXPECT_EQ(fixture.app().release()->id, 4242u);
    EXPECT_EQ(fixture.app().recordings(), loaded);
    EXPECT_TRUE(channel->messages().empty()) << "a release by its ID reports nothing";
}

TEST(FindReleaseTask, AFailureAnswersItsTextAndKeepsTheRecordingsAndTheRelease) {
    test::FakeDiscogs discogs;
    test::AppFixture fixture(discogs.base_url());
    fixture.load_album();
    const LoadedRecordings loaded = *fixture.app().recordings();
    const std::uint64_t before = fixture.app().release()->id;
    auto channel = std::make_shared<test::MessageLog>();

    // The server was given no release 777, so the lookup itself fails, after the recordings have
    // been taken out. The error must name the ID that was asked for.
    auto answer = find_release_task(fixture.holder(), 1, {"release", "777"}, channel);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("777"), std::string::npos) << answer.error();
    EXPECT_EQ(fixture.app().recordings(), loaded);
    EXPECT_EQ(fixture.app().release()->id, before);

    // A source that names nothing is answered before the App is touched.
    answer = find_release_task(fixture.holder(), 1, {"search", "   "}, channel);
    EXPECT_EQ(answer.error(), "the search has nothing to search for");
    // The one request is the lookup of 777. The blank search was refused without reaching the
    // server.
    EXPECT_EQ(discogs.request_count(), 1u);
}

TEST(PickCandidateTask, TakesAFetchedReleaseWithoutAskingDiscogsAndForgetsTheList) {
    test::FakeDiscogs discogs;
    test::AppFixture fixture(discogs.base_url());
    fixture.load_album();
    auto channel = std::make_shared<test::MessageLog>();

    Release picked = test::album_release();
    picked.id = 31;
    Candidate row;
    row.id = 31;
    row.title = "Artist - Album";
    IdentifyOutcome::Candidates list;
    list.candidates = {row};
    // The list carries the full release for candidate 31, so the pick finds it there and the
    // request count stays at zero.
    list.releases = {picked};
    const IdentifyResult shown = fixture.app().store_identify_outcome(IdentifyOutcome{list});
    ASSERT_TRUE(shown.candidates);
    EXPECT_FALSE(fixture.app().release()) << "a list to choose from forgets the release";

    auto answer = pick_candidate_task(fixture.holder(), 1, 31, channel);
    ASSERT_TRUE(answer) << answer.error();
    const Json reply = Json::parse(*answer);
    EXPECT_EQ(reply["from"], "your pick");
    EXPECT_EQ(reply["release"]["id"], 31);
    EXPECT_EQ(discogs.request_count(), 0u);
    EXPECT_EQ(fixture.app().release()->id, 31u);

    // The same pick again fails because the first one used up the list, not because the ID is
    // wrong.
    EXPECT_EQ(pick_candidate_task(fixture.holder(), 1, 31, channel).error(),
              "no candidates to pick from");
}

TEST(PickCandidateTask, AfterSetFilesThereIsNothingToPickFrom) {
    test::AppFixture fixture;
    fixture.load_album();
    IdentifyOutcome::Candidates list;
    list.candidates = {Candidate{}};
    fixture.app().store_identify_outcome(IdentifyOutcome{list});
    // New files drop the stored list, so the pick below fails for want of a list, whatever ID it
    // gives.
    ASSERT_TRUE(fixture.app().set_files(fixture.files()));
    EXPECT_EQ(
        pick_candidate_task(fixture.holder(), 1, 0, std::make_shared<test::MessageLog>()).error(),
        "no candidates to pick from");
}

TEST(LoadRecordingsTask, ACancelEndsItAndKeepsTheRecordingsLoadedBefore) {
    test::AppFixture fixture;
    fixture.load_album();
    const LoadedRecordings loaded = *fixture.app().recordings();
    auto channel = std::make_shared<test::MessageLog>();
    // The page's cancel arrives while the job reports, through the lock like any command.
    channel->on_message = [&](const std::string&) {
        // Runs inside the task's own send. The task must not hold this mutex while it reports, or
        // the lock here would wait for the very thread it runs on.
        std::lock_guard lock(fixture.holder().mutex);
        fixture.app().cancel();
    };
    auto answer = load_recordings_task(fixture.holder(), 1, channel);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "cancelled");
    // The cancelled read stored nothing, neither an empty set nor the part it had read.
    EXPECT_EQ(fixture.app().recordings(), loaded);
}

TEST(LoadRecordingsTask, NoFilesAreRefused) {
    test::AppFixture fixture;
    auto answer = load_recordings_task(fixture.holder(), 1, std::make_shared<test::MessageLog>());
    // Nothing was loaded and no files were set, so the task has nothing to read.
    EXPECT_EQ(answer.error(), "no files given");
}

TEST(WriteTracksTask, IsRefusedBeforeAnyFlagWithoutAnAcceptedReview) {
    test::AppFixture fixture;
    fixture.load_album();
    fixture.app().cancel();
    // This flag shows whether the refused write made its own. cancel() raises the flag that is
    // current: had the write installed a new one, the cancel below would raise that and leave this
    // one false.
    const CancelFlag current = fixture.app().new_cancel_flag();
    auto answer = write_tracks_task(fixture.holder(), 1, WriteOptions{},
                                    std::make_shared<test::MessageLog>());
    EXPECT_EQ(answer.error(), "accept the review first (Enter)");
    fixture.app().cancel();
    EXPECT_TRUE(current->load()) << "a refused write installs no flag of its own";
}

}  // namespace
}  // namespace sondrel
