// The pool that runs the long commands: it never makes a call wait for a free worker, and work
// that throws ends only itself.

#include "app/commands/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "app/jobs/job_stop.hpp"

namespace sondrel {
namespace {

TEST(BlockingPool, StartsAWorkerForEveryJobThatFindsAllBusy) {
    BlockingPool pool;
    constexpr int kJobs = 12;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    std::vector<std::future<void>> done;
    for (int i = 0; i < kJobs; ++i) {
        auto finished = std::make_shared<std::promise<void>>();
        done.push_back(finished->get_future());
        ASSERT_TRUE(pool.submit([&, finished] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            // Each job waits for all the others to be running at once.
            changed.wait(lock, [&] { return release || running == kJobs; });
            release = true;
            changed.notify_all();
            lock.unlock();
            finished->set_value();
        }));
    }
    for (auto& job : done) job.get();
    EXPECT_EQ(running, kJobs);
}

TEST(BlockingPool, GoesOnAfterWorkThatThrows) {
    BlockingPool pool;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.submit([] { throw std::runtime_error("boom"); }));
    }
    std::promise<int> after;
    ASSERT_TRUE(pool.submit([&] { after.set_value(7); }));
    EXPECT_EQ(after.get_future().get(), 7);
}

TEST(BlockingPool, NumbersItsTasksFromOne) {
    BlockingPool pool;
    EXPECT_EQ(pool.next_task_number(), 1u);
    EXPECT_EQ(pool.next_task_number(), 2u);
}

TEST(JobStop, DescribesAJobThatThrewWithItsMessageQuoted) {
    auto boom = []() -> int { throw std::runtime_error("boom"); };
    auto stopped = run_guarded(4, boom);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text,
              "the step stopped unexpectedly: task 4 panicked with message \"boom\"");

    auto bare = []() -> int { throw 5; };
    EXPECT_EQ(run_guarded(9, bare).error().text, "the step stopped unexpectedly: task 9 panicked");
    EXPECT_EQ(never_ran_text(3), "the step stopped unexpectedly: task 3 was cancelled");

    auto fine = [] { return 5; };
    EXPECT_EQ(run_guarded(1, fine).value(), 5);
}

TEST(JobStop, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(quoted_message("say \"hi\"\\now\n\t\r\x1b\x7f é"),
              "\"say \\\"hi\\\"\\\\now\\n\\t\\r\\u{1b}\\u{7f} é\"");
    EXPECT_EQ(quoted_message(std::string_view("a\0b", 3)), "\"a\\0b\"");
    EXPECT_EQ(quoted_message("caf\u00e9\u0085\u009f\u00a0"), "\"caf\u00e9\\u{85}\\u{9f}\u00a0\"");
}

}  // namespace
}  // namespace sondrel
