#pragma once
// The threads that run the page's long commands. A call finds an idle worker or starts a new one,
// up to a bound; beyond it, calls wait their turn in the order they came. A worker left idle for a
// while ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace sondrel {

class BlockingPool {
public:
    // The page has a handful of long calls in flight at once (a load, a search or a write, the
    // input's opening, the device list, and jobs a cancel left to run out). A worker may sit in a
    // stalled request for a minute, so there is room for many such leftovers; far below the point
    // where thousands of threads exhaust the system.
    static constexpr std::size_t kMaxThreads = 64;

    explicit BlockingPool(std::chrono::milliseconds keep_idle = std::chrono::seconds(10),
                          std::size_t max_threads = kMaxThreads);
    // Workers still running their work are left to finish it, and what waits, on their own.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs `job` on an idle worker or a new one, or queues it when every worker is busy and there
    // are as many as the bound. An exception escaping `job` ends only that work. No job waits for
    // another in the pool, so the queue always moves. The error is the system's text when no worker
    // was running and none could be started; the work is then dropped without running.
    std::expected<void, std::string> submit(std::function<void()> job);

    // Numbers the pool's tasks, from 1, for the texts that name a task.
    std::uint64_t next_task_number();

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared, std::function<void()> first);
    std::shared_ptr<Shared> m_shared;
};

}  // namespace sondrel
