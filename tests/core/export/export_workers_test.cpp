/*
 * Tests run_workers, which spreads numbered items over threads and returns the failures as pairs
 * of index and error, sorted by index. The callbacks run on several threads at once, so what they
 * share is atomic or held under a mutex. Cancellation comes back as an error entry, while a failed
 * assertion is thrown to the caller.
 */
#include "core/export/export_workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "core/util/assert.hpp"
#include "support/export_fixture.hpp"

namespace sondrel {
namespace {

// Puts the index in the error, so comparing errors also shows which item failed.
ExportError failure(std::size_t index) {
    return ExportError::encode("track " + std::to_string(index), "failed");
}

TEST(ExportWorkers, RunsEveryItemOnceOnAtMostOneThreadPerItem) {
    EXPECT_EQ(worker_count(0), 0u);
    EXPECT_EQ(worker_count(1), 1u);
    test::RecordingSink sink;
    std::mutex lock;
    // A multiset, since a plain set would hide an item that ran twice.
    std::multiset<std::size_t> done;
    auto errors = run_workers(50, sink, [&](std::size_t index) -> std::expected<void, ExportError> {
        std::lock_guard guard(lock);
        done.insert(index);
        return {};
    });
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(done.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(done.count(i), 1u);
}

TEST(ExportWorkers, TheLowestFailingItemComesFirst) {
    std::atomic<bool> second_started{false};
    test::RecordingSink sink;
    auto errors = run_workers(8, sink, [&](std::size_t index) -> std::expected<void, ExportError> {
        if (index == 2) {
            second_started = true;
            return std::unexpected(failure(2));
        }
        // Item 5 may record its failure before item 2 does, as the flag is set before item 2
        // returns; sorting is what puts 2 in front. The wait ends only if item 2 is taken, so it
        // must not be queued behind item 5 on the same thread.
        if (index == 5) {
            // Fail only once item 2 is under way, so both failures are recorded.
            while (!second_started) std::this_thread::yield();
            return std::unexpected(failure(5));
        }
        return {};
    });
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().first, 2u);
    EXPECT_EQ(errors.front().second, failure(2));
    EXPECT_TRUE(std::is_sorted(errors.begin(), errors.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST(ExportWorkers, CancellingStopsBeforeTheNextItem) {
    test::RecordingSink sink;
    // Asks to cancel at every check, so not even the first item may run.
    sink.cancel_when = [](const std::vector<Progress>&) { return true; };
    std::atomic<int> ran{0};
    auto errors = run_workers(4, sink, [&](std::size_t) -> std::expected<void, ExportError> {
        ++ran;
        return {};
    });
    EXPECT_EQ(ran, 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().second.message(), "cancelled; nothing written");
}

TEST(ExportWorkers, AnInternalAssertionReachesTheCaller) {
    test::RecordingSink sink;
    EXPECT_THROW(run_workers(3, sink,
                             [&](std::size_t index) -> std::expected<void, ExportError> {
                                 SONDREL_ASSERT(index != 1, "item one is fine");
                                 return {};
                             }),
                 InternalAssertion);
}

TEST(ExportWorkers, TakesItemsInTheGivenOrderAndReportsByIndex) {
    // Equal lengths keep their index order: the two 9s give 1 then 4, the two 5s give 0 then 2.
    EXPECT_EQ(longest_first(std::vector<std::uint64_t>{5, 9, 5, 1, 9}),
              (std::vector<std::size_t>{1, 4, 0, 2, 3}));
    EXPECT_TRUE(longest_first({}).empty());

    const std::vector<std::size_t> order = {3, 0, 2, 1};
    test::RecordingSink sink;
    std::mutex lock;
    std::vector<std::size_t> started;
    auto errors = run_workers(
        4, sink,
        [&](std::size_t index) -> std::expected<void, ExportError> {
            std::lock_guard guard(lock);
            started.push_back(index);
            if (index == 2) return std::unexpected(failure(2));
            return {};
        },
        order);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().first, 2u);
    // Item 1 is taken after item 2 failed, or by a worker that started before; 3 always starts.
    EXPECT_NE(std::find(started.begin(), started.end(), 3u), started.end());
    // With a single worker the run is deterministic: 3 and 0 succeed, 2 fails, and item 1 is never
    // taken.
    if (worker_count(4) == 1) {
        EXPECT_EQ(started, (std::vector<std::size_t>{3, 0, 2}));
    }
}

}  // namespace
}  // namespace sondrel
