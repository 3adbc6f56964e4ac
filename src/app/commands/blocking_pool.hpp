#pragma once
// The threads that run the page's long commands. A call never waits for a free worker: when every
// worker is busy a new one starts, and a worker left idle for a while ends.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace sondrel {

class BlockingPool {
public:
    explicit BlockingPool(std::chrono::milliseconds keep_idle = std::chrono::seconds(10));
    // Workers still running their work are left to finish it on their own.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs `job` on an idle worker or a new one. An exception escaping `job` ends only that
    // work. The error is the system's text when no worker was free and none could be started; the
    // work is then dropped without running.
    std::expected<void, std::string> submit(std::function<void()> job);

    // Numbers the pool's tasks, from 1, for the texts that name a task.
    std::uint64_t next_task_number();

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared, std::function<void()> first);
    std::shared_ptr<Shared> m_shared;
};

}  // namespace sondrel
