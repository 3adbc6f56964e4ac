// The pool that runs the long commands: a call waits for a free worker only when the pool is at
// its bound, in the order the calls came, and work that throws ends only itself.

#include "app/commands/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/jobs/job_stop.hpp"

namespace sondrel {
namespace {

TEST(BlockingPool, StartsAWorkerForEveryJobThatFindsAllBusyUpToItsBound) {
    BlockingPool pool;
    constexpr int kBound = static_cast<int>(BlockingPool::kMaxThreads);
    // Fills the pool twice and leaves 8 over, so many jobs must queue once every worker is held.
    constexpr int kJobs = 2 * kBound + 8;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    bool release = false;
    std::vector<std::future<void>> done;
    for (int i = 0; i < kJobs; ++i) {
        auto finished = std::make_shared<std::promise<void>>();
        done.push_back(finished->get_future());
        ASSERT_TRUE(pool.submit([&, finished] {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --running;
            // Unlocked before the promise is kept: once the last future is ready the test may
            // return, and its mutex is destroyed.
            lock.unlock();
            finished->set_value();
        }));
    }
    {
        // As many at once as the bound: a job that finds every worker busy gets a new one.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return running >= kBound; }));
    }
    // Time for any thread beyond the bound to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(most, kBound);
        release = true;
        changed.notify_all();
    }
    for (auto& job : done) job.get();
}

TEST(BlockingPool, CallsBeyondTheBoundRunInTheOrderTheyCame) {
    // With one worker the jobs run one after another, so `order` shows the order in which the pool
    // took them.
    BlockingPool pool(std::chrono::seconds(10), 1);
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> last;
    // Holds the only worker until all the jobs are queued; otherwise early ones could run before
    // later ones came.
    ASSERT_TRUE(pool.submit([gate] { gate.wait(); }));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(pool.submit([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        }));
    }
    // Queued last, so its turn means that the ten pushes are done and `order` can be read without
    // the mutex.
    ASSERT_TRUE(pool.submit([&] { last.set_value(); }));
    go.set_value();
    last.get_future().get();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BlockingPool, GoesOnAfterWorkThatThrows) {
    BlockingPool pool;
    for (int i = 0; i < 3; ++i) {
        // An exception that leaves a thread's function ends the whole program, so the pool has to
        // catch this one for the next job to run.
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

    // An `int` is no `std::exception` and has no text, so nothing is quoted after `panicked`.
    auto bare = []() -> int { throw 5; };
    EXPECT_EQ(run_guarded(9, bare).error().text, "the step stopped unexpectedly: task 9 panicked");
    EXPECT_EQ(never_ran_text(3), "the step stopped unexpectedly: task 3 was cancelled");

    auto fine = [] { return 5; };
    EXPECT_EQ(run_guarded(1, fine).value(), 5);
}

TEST(JobStop, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(quoted_message("say \"hi\"\\now\n\t\r\x1b\x7f é"),
              "\"say \\\"hi\\\"\\\\now\\n\\t\\r\\u{1b}\\u{7f} é\"");
    // The length is given because a plain literal would end at the zero byte and lose the `b`.
    EXPECT_EQ(quoted_message(std::string_view("a\0b", 3)), "\"a\\0b\"");
    // U+0085 and U+009F are control characters too and are escaped; U+00A0, a no-break space, is
    // not one and stays.
    EXPECT_EQ(quoted_message("caf\u00e9\u0085\u009f\u00a0"), "\"caf\u00e9\\u{85}\\u{9f}\u00a0\"");
}

}  // namespace
}  // namespace sondrel
