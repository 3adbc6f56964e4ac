/*
 * Spreads items over threads and gathers their failures. longest_first can supply the order and
 * worker_count the number of threads; run_workers then lets the threads draw positions from one
 * atomic counter until the items run out or the stop flag is set. Failures and the first exception
 * are stored under one mutex and handled on the calling thread after the join.
 */
#include "core/export/export_workers.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/util/assert.hpp"

namespace sondrel {

std::size_t worker_count(std::size_t items) {
    // The CPUs this process may run on, which can be fewer than the machine has.
    std::size_t cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    // If the call fails, the hardware_concurrency value stands.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
    // The floor of 1 covers an unknown core count. 8 CPUs and 3 items give 3; 0 items give 0, so
    // no thread starts.
    return std::min(std::max<std::size_t>(cores, 1), items);
}

std::vector<std::size_t> longest_first(std::span<const std::uint64_t> lengths) {
    std::vector<std::size_t> order(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Lengths 5, 9, 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    return order;
}

std::vector<std::pair<std::size_t, ExportError>> run_workers(std::size_t items, ProgressSink& sink,
                                                             const ItemWork& work,
                                                             std::span<const std::size_t> order) {
    SONDREL_ASSERT(order.empty() || order.size() == items, "an order names every item");
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex errors_lock;
    std::vector<std::pair<std::size_t, ExportError>> errors;
    std::exception_ptr thrown;

    auto fail = [&](std::size_t index, ExportError error) {
        std::lock_guard lock(errors_lock);
        errors.emplace_back(index, std::move(error));
        stop = true;
    };
    auto worker = [&] {
        try {
            while (true) {
                // Each position goes to exactly one thread. Work already begun when `stop` is set
                // still runs to its end, so several failures can come back.
                const std::size_t taken = next.fetch_add(1);
                if (taken >= items || stop) return;
                const std::size_t index = order.empty() ? taken : order[taken];
                if (sink.cancelled()) {
                    fail(index, ExportError::cancelled());
                    return;
                }
                if (auto done = work(index); !done) {
                    fail(index, std::move(done).error());
                    return;
                }
            }
        } catch (...) {
            // Carried to the calling thread, where the job boundary catches it.
            std::lock_guard lock(errors_lock);
            if (!thrown) thrown = std::current_exception();
            stop = true;
        }
    };

    {
        // Leaving this scope joins the threads, which is why `thrown` and `errors` are read below
        // without the lock.
        std::vector<std::jthread> threads;
        std::size_t count = worker_count(items);
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i) threads.emplace_back(worker);
    }
    // An exception outranks the collected failures, which are then lost.
    if (thrown) std::rethrow_exception(thrown);
    std::sort(errors.begin(), errors.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return errors;
}

}  // namespace sondrel
