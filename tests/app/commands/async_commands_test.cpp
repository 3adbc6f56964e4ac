// The long commands through the handler: decoding in the task, progress before the answer, the
// cancel flag, and the answers of a job that stops.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/state/app_fixture.hpp"
#include "command_fixture.hpp"
#include "support/fake_discogs.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::error_of;
using test::json_of;

// The refusals come from decoding, so an App with no files loaded is enough. `elsewhere` is a
// string, as a channel should be, but lacks the `__CHANNEL__:` form.
TEST(AsyncCommands, RefuseBadArgumentsBeforeAnyWork) {
    test::AppFixture fixture;
    test::CommandHarness commands(std::move(fixture.app()));
    EXPECT_EQ(error_of(commands.call("pick_candidate", R"({"id":-1,"progress":"__CHANNEL__:1"})")),
              "invalid args `id` for command `pick_candidate`: invalid value: integer `-1`, "
              "expected u64");
    EXPECT_EQ(error_of(commands.call("load_recordings", R"({"progress":"elsewhere"})")),
              "invalid args `progress` for command `load_recordings`: invalid channel ID");
    // An unknown kind gets its own answer, without the `invalid args` prefix. Case counts:
    // `release` in lower case is a kind that works.
    EXPECT_EQ(error_of(commands.call("find_release", R"({"source":{"kind":"Release","text":"1"},)"
                                                     R"("progress":"__CHANNEL__:1"})")),
              "unknown source 'Release'");
}

// All arguments here decode, so each answer comes from the first thing its job finds lacking:
// files, candidates or an accepted review.
TEST(AsyncCommands, AnswerTheFirstChecksOfTheirJobs) {
    test::AppFixture fixture;
    test::CommandHarness commands(std::move(fixture.app()));
    EXPECT_EQ(error_of(commands.call("load_recordings", R"({"progress":"__CHANNEL__:1"})")),
              "no files given");
    EXPECT_EQ(error_of(commands.call("pick_candidate", R"({"id":5,"progress":"__CHANNEL__:1"})")),
              "no candidates to pick from");
    EXPECT_EQ(error_of(commands.call(
                  "write_tracks", R"({"options":{"flac":true,"normalize":false,"true_peak":false,)"
                                  R"("to_24_bit":false,"out_dir":"","overwrite":false},)"
                                  R"("progress":"__CHANNEL__:1"})")),
              "accept the review first (Enter)");
}

// A pick with no candidate list must be refused before it makes a Discogs client or swaps the
// cancel flag. The counting factory shows the first, a flag taken out beforehand shows the second.
TEST(AsyncCommands, AFirstPickBuildsNoClientAndInstallsNoFlag) {
    test::TempDir dir;
    AppSeams seams = test::fake_seams(std::make_shared<test::FakeClock>());
    auto clients = std::make_shared<std::atomic<int>>(0);
    // The init capture copies the fake factory before the assignment replaces it, so the wrapper
    // calls the old one and not itself. Behind a shared pointer, the counter is the same for every
    // copy of the wrapper.
    seams.make_discogs = [clients, make = seams.make_discogs](const Config& config,
                                                              const ConfigPaths& paths) {
        ++*clients;
        return make(config, paths);
    };
    auto app = App::from_config(ConfigPaths{dir / "config" / "config.toml", dir / "cache"}, seams);
    ASSERT_TRUE(app) << app.error();
    test::CommandHarness commands(std::move(*app));
    CancelFlag current;
    {
        std::lock_guard lock(commands.holder().mutex);
        current = commands.holder().app.new_cancel_flag();
    }

    EXPECT_EQ(error_of(commands.call("pick_candidate", R"({"id":5,"progress":"__CHANNEL__:1"})")),
              "no candidates to pick from");
    EXPECT_EQ(*clients, 0);
    EXPECT_EQ(json_of(commands.call("cancel")), "null");
    // `cancel` sets the flag the App holds at that moment. Had the pick put in its own, that one
    // would be set and `current` would still read false.
    EXPECT_TRUE(current->load()) << "the refused pick left the flag in place";
}

// Seams whose Discogs client talks to `discogs` with a token (searching needs one), unpaced, and
// with the real waits before a retry: two seconds at first, Retry-After as sent.
AppSeams seams_asking(const test::FakeDiscogs& discogs) {
    AppSeams seams = test::fake_seams(std::make_shared<test::FakeClock>());
    seams.make_discogs = [base = discogs.base_url()](const Config&, const ConfigPaths&) {
        ClientSettings settings;
        settings.base_url = base;
        settings.token = "t";
        settings.min_interval = std::chrono::nanoseconds(0);
        return std::make_shared<const DiscogsClient>(std::move(settings));
    };
    return seams;
}

// A find takes the recordings out of the App while it works and puts them back at the end. An
// `analyze` in between must therefore hear that there are none, and the same recordings must be
// there afterwards.
TEST(AsyncCommands, AnalyzeDuringAFindIsRefusedAndTheRecordingsComeBack) {
    test::FakeDiscogs discogs;
    discogs.serve_search(SearchCriteria{SearchKind::CatNo, "SON 1"},
                         test::search_json({test::FakeHit{.id = 31}}));
    discogs.serve_release(
        31, test::release_json(test::FakeRelease{.id = 31, .tracks = {{"A1", "One", "3:00"}}}));
    AppSeams seams = seams_asking(discogs);
    test::AppFixture fixture;
    fixture.load_album();
    // The fixture's App is there to supply the album. This second App has the Discogs client that
    // talks to the fake, and is given the same files and recordings.
    auto app = App::from_config(fixture.app().paths(), seams);
    ASSERT_TRUE(app) << app.error();
    app->choose_files(fixture.files());
    app->store_recordings(*fixture.app().recordings());
    const LoadedRecordings loaded = *app->recordings();
    test::CommandHarness commands(std::move(*app));

    std::string during;
    // Runs inside the find, at the moment it reports, so `analyze` is asked while the recordings
    // are out. The `during.empty()` check keeps the first answer if the search step is reported
    // again.
    commands.channel()->on_message = [&](const std::string& message) {
        if (message.starts_with(R"({"step":"searching")") && during.empty())
            during = error_of(commands.call("analyze", R"({"fresh":false})"));
    };
    const std::string found = json_of(
        commands.call("find_release",
                      R"({"source":{"kind":"catno","text":"SON 1"},"progress":"__CHANNEL__:1"})"));
    // The handler refers to `during`, which is destroyed before `commands`, so it is taken off
    // once the find has answered.
    commands.channel()->on_message = nullptr;

    EXPECT_TRUE(found.starts_with(R"({"release":)")) << found;
    EXPECT_EQ(during, "read the recordings first");
    std::lock_guard lock(commands.holder().mutex);
    EXPECT_EQ(commands.holder().app.recordings(), loaded);
}

TEST(AsyncCommands, ALoadSendsItsProgressBeforeItsAnswer) {
    test::AppFixture fixture;
    fixture.load_album();
    test::CommandHarness commands(std::move(fixture.app()));
    auto answer = commands.call("load_recordings", R"({"progress":"__CHANNEL__:1"})");
    const std::string rows = json_of(answer);
    EXPECT_TRUE(rows.starts_with(R"([{"name":")")) << rows;
    const auto messages = commands.channel()->messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(answer->messages_before, messages.size());
    for (const std::string& message : messages) {
        EXPECT_TRUE(message.starts_with(R"({"step":"reading","file":)")) << message;
    }
}

TEST(AsyncCommands, CancelInTheMiddleOfALoadKeepsTheRecordingsLoadedBefore) {
    test::AppFixture fixture;
    fixture.load_album();
    test::CommandHarness commands(std::move(fixture.app()));
    const auto before = commands.holder().app.recordings();
    ASSERT_TRUE(before);
    // Cancels from within the load at its first progress message, and again at any later one, so
    // the stop falls after the reading has begun and before the answer.
    commands.channel()->on_message = [&](const std::string&) { commands.call("cancel"); };
    EXPECT_EQ(error_of(commands.call("load_recordings", R"({"progress":"__CHANNEL__:1"})")),
              "cancelled");
    commands.channel()->on_message = nullptr;
    std::lock_guard lock(commands.holder().mutex);
    EXPECT_EQ(commands.holder().app.recordings(), before);
}

// The seam throws in the middle of `input_devices`. The call must still be answered, with the
// exception's text quoted, and the later `app_info` shows that the handler goes on working.
TEST(AsyncCommands, AJobThatThrowsIsAnsweredAndTheLockStaysUsable) {
    test::AppFixture fixture;
    CommandSeams seams;
    seams.list_devices = []() -> std::vector<InputDeviceDto> { throw std::runtime_error("boom"); };
    test::CommandHarness commands(std::move(fixture.app()), seams);
    const std::string text = error_of(commands.call("input_devices"));
    EXPECT_TRUE(text.starts_with("the step stopped unexpectedly: task ")) << text;
    EXPECT_TRUE(text.ends_with(" panicked with message \"boom\"")) << text;
    EXPECT_TRUE(json_of(commands.call("app_info")).starts_with(R"({"version":)"));
}

TEST(AsyncCommands, CallsBeyondThePoolsBoundWaitTheirTurnAndAllAreAnswered) {
    constexpr std::size_t kBound = BlockingPool::kMaxThreads;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t listing = 0;
    bool release = false;
    CommandSeams seams;
    // Each listing counts itself and then blocks. Waiting on the condition lets go of the mutex,
    // so the next one can get in and `listing` can climb to the bound with every worker held.
    seams.list_devices = [&] {
        std::unique_lock lock(mutex);
        ++listing;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return std::vector<InputDeviceDto>{};
    };
    test::AppFixture fixture;
    test::CommandHarness commands(std::move(fixture.app()), seams);
    std::vector<std::shared_ptr<test::CapturingReply>> stalled;
    for (std::size_t i = 0; i < kBound; ++i)
        stalled.push_back(commands.start("input_devices", "{}"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return listing == kBound; }));
    }
    // With no files chosen this load would be refused at once if it ran, so its silence shows that
    // it is still queued behind the stalled listings.
    auto load = commands.start("load_recordings", R"({"progress":"__CHANNEL__:1"})");
    auto devices = commands.start("input_devices", "{}");
    // Gives a worker started beyond the bound time to answer; without the pause the two checks
    // could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(load->answered());
    EXPECT_FALSE(devices->answered());
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(error_of(load->wait()), "no files given");
    EXPECT_EQ(json_of(devices->wait()), "[]");
    for (const auto& reply : stalled) EXPECT_EQ(json_of(reply->wait()), "[]");
}

struct ThrowingJob {
    const char* command;
    const char* args;
    const char* step;    // the progress message the page's channel throws "boom" at
    const char* answer;  // what the call answers
};

// The page's channel throws while the job reports a step, and the exception runs back into the
// job. The recordings must survive even in the find, which had taken them out of the App.
TEST(AsyncCommands, ALongJobThatThrowsAnswersItsTaskAndLeavesTheLockAndTheRecordings) {
    const ThrowingJob rows[] = {
        {"find_release", R"({"source":{"kind":"catno","text":"SON 1"},"progress":"__CHANNEL__:1"})",
         R"({"step":"searching")",
         "the step stopped unexpectedly: task 1 panicked with message \"boom\""},
        // The reading reports from a thread of its own per file, whose stop the reading turns into
        // its own assertion.
        {"load_recordings", R"({"progress":"__CHANNEL__:1"})", R"({"step":"reading")",
         "the step stopped unexpectedly: task 1 panicked with message \"analysis thread "
         "panicked\""},
    };
    for (const ThrowingJob& row : rows) {
        SCOPED_TRACE(row.command);
        // Everything is built anew for each row: the expected text names task 1, and a pool counts
        // on from call to call.
        test::AppFixture fixture;
        fixture.load_album();
        const LoadedRecordings loaded = *fixture.app().recordings();
        test::CommandHarness commands(std::move(fixture.app()));
        commands.channel()->on_message = [&](const std::string& message) {
            if (message.starts_with(row.step)) throw std::runtime_error("boom");
        };
        // The harness's first call is its pool's task 1.
        EXPECT_EQ(error_of(commands.call(row.command, row.args)), row.answer);
        commands.channel()->on_message = nullptr;

        // `try_lock` turns a mutex left locked by the stopped job into a failed check, where
        // `lock` would hang the test.
        ASSERT_TRUE(commands.holder().mutex.try_lock());
        commands.holder().mutex.unlock();
        EXPECT_EQ(json_of(commands.call("cancel")), "null");
        std::lock_guard lock(commands.holder().mutex);
        EXPECT_EQ(commands.holder().app.recordings(), loaded);
    }
}

// An App whose Discogs client talks to `discogs` with the real waits.
App app_asking(const test::FakeDiscogs& discogs, const test::TempDir& dir) {
    const AppSeams seams = seams_asking(discogs);
    auto app = App::from_config(ConfigPaths{dir / "config" / "config.toml", dir / "cache"}, seams);
    // Thrown because gtest's ASSERT macros need a function that returns void; gtest reports the
    // exception as a failure of the calling test.
    if (!app) throw std::runtime_error(app.error());
    return std::move(*app);
}

// Waits up to ten seconds for `done`.
template <class Done>
bool soon(Done done) {
    // At most 1000 sleeps of 10 ms. `done` is asked once more after the loop, so a condition that
    // turns true during the last sleep still counts; it must be fit to call many times.
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

struct CancelledWait {
    const char* name;
    test::FakeReply first;  // what /releases/31 answers first; later asks get the release
    const char* message;    // the progress message that shows the wait; none for a stall
};

// Six rounds, two commands by three kinds of wait, each with its own fake, folder and App. The job
// hangs either on an answer that doesn't come or in its own pause before a retry.
TEST(AsyncCommands, ACancelEndsAFindOrAPickWhileDiscogsStallsOrWeWait) {
    const CancelledWait rows[] = {
        {"a stalled answer", test::FakeReply::stall(), nullptr},
        {"a rate limit", test::FakeReply::with_retry_after(429, "60"),
         R"({"step":"waiting","reason":"rate_limit","secs":60})"},
        {"a server error", test::FakeReply::status_only(503),
         R"({"step":"waiting","reason":"failed","secs":2})"},
    };
    const struct {
        const char* command;
        const char* args;
    } calls[] = {
        {"find_release", R"({"source":{"kind":"release","text":"31"},"progress":"__CHANNEL__:1"})"},
        {"pick_candidate", R"({"id":31,"progress":"__CHANNEL__:1"})"},
    };
    for (const auto& call : calls) {
        for (const CancelledWait& row : rows) {
            SCOPED_TRACE(std::string(call.command) + " during " + row.name);
            test::FakeDiscogs discogs;
            // The script is used up by the first request and the release is served after it. A job
            // that wrongly asked again would therefore succeed, and its answer would not be
            // `cancelled`.
            discogs.script("/releases/31", {row.first});
            discogs.serve_release(31, test::release_json(test::FakeRelease{.id = 31}));
            test::TempDir dir;
            test::CommandHarness commands(app_asking(discogs, dir));
            {
                // A list of candidates whose releases were never fetched: the pick asks Discogs.
                std::lock_guard lock(commands.holder().mutex);
                IdentifyOutcome::Candidates list;
                Candidate candidate;
                candidate.id = 31;
                list.candidates = {candidate};
                commands.holder().app.store_identify_outcome(IdentifyOutcome{list});
            }

            auto reply = commands.start(call.command, call.args);
            ASSERT_TRUE(reply);
            // Cancelling earlier could stop the job before it asked, which would test neither the
            // stall nor the wait.
            ASSERT_TRUE(soon([&] { return discogs.request_count() == 1; }));
            if (row.message) {
                ASSERT_TRUE(soon([&] { return commands.channel()->count() > 0; }));
                EXPECT_EQ(commands.channel()->messages().back(), row.message);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto cancelled_at = std::chrono::steady_clock::now();
            EXPECT_EQ(json_of(commands.call("cancel")), "null");
            ASSERT_TRUE(soon([&] { return reply->answered().has_value(); }));
            const auto took = std::chrono::steady_clock::now() - cancelled_at;
            EXPECT_EQ(error_of(reply->answered()), "cancelled");
            // Half a second at most; the rest is room for a machine busy with other builds.
            EXPECT_LT(took, std::chrono::milliseconds(1500));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(discogs.request_count(), 1u) << "nothing is asked after the cancel";
        }
    }
}

TEST(AsyncCommands, OneCancelEndsEveryFindThePageStartedEvenOnesWaitingTheirTurn) {
    test::FakeDiscogs discogs;
    // This is the first find's request. The other two searches have no reply set up, since they
    // must not reach the fake.
    discogs.set("/database/search?type=release&format=Vinyl&q=one&per_page=50&page=1",
                test::FakeReply::stall());
    AppSeams seams = test::fake_seams(std::make_shared<test::FakeClock>());
    // Paced far apart: the second find waits its turn behind the first, the third behind both.
    seams.make_discogs = [base = discogs.base_url()](const Config&, const ConfigPaths&) {
        ClientSettings settings;
        settings.base_url = base;
        settings.token = "t";
        // The turns fall about 0, 2.5 and 5 seconds after the first request. The third could not
        // answer within the 1.5 seconds allowed below if it noticed the cancel only at its turn.
        settings.min_interval = std::chrono::milliseconds(2500);
        return std::make_shared<const DiscogsClient>(std::move(settings));
    };
    test::TempDir dir;
    auto app = App::from_config(ConfigPaths{dir / "config" / "config.toml", dir / "cache"}, seams);
    ASSERT_TRUE(app) << app.error();
    test::CommandHarness commands(std::move(*app));
    // fmt turns each doubled brace into a single one, so `one` gives
    // {"source":{"kind":"search","text":"one"} and so on. The text goes in unescaped and must hold
    // no quotes or backslashes.
    auto find = [&](const char* text) {
        return commands.start("find_release",
                              fmt::format(R"({{"source":{{"kind":"search","text":"{}"}},)"
                                          R"("progress":"__CHANNEL__:1"}})",
                                          text));
    };
    auto stalled = find("one");
    // The first find must have taken its turn before the others start, or one of them could be the
    // request that is sent.
    ASSERT_TRUE(soon([&] { return discogs.request_count() == 1; }));
    auto second = find("two");
    auto third = find("three");
    // Each reports its search past its first lock; the third is the job the page waits for.
    ASSERT_TRUE(soon([&] { return commands.channel()->count() == 3; }));

    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_EQ(json_of(commands.call("cancel")), "null");
    for (const auto& reply : {stalled, second, third}) {
        ASSERT_TRUE(soon([&] { return reply->answered().has_value(); }));
        EXPECT_EQ(error_of(reply->answered()), "cancelled");
    }
    // Half a second at most; the rest is room for a machine busy with other builds. Before, the
    // third heard of it only at the second's turn and the others not at all.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(1500));
    // Past the second's turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(discogs.request_count(), 1u) << "nothing is asked after the cancel";
}

}  // namespace
}  // namespace sondrel
