#include "app/commands/blocking_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace sondrel {

struct BlockingPool::Shared {
    std::chrono::milliseconds keep_idle{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;
    bool stopping = false;
    std::atomic<std::uint64_t> tasks{0};
};

BlockingPool::BlockingPool(std::chrono::milliseconds keep_idle)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->keep_idle = keep_idle;
}

BlockingPool::~BlockingPool() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->ready.notify_all();
}

std::uint64_t BlockingPool::next_task_number() {
    return m_shared->tasks.fetch_add(1) + 1;
}

std::expected<void, std::string> BlockingPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_shared->mutex);
        // An idle worker that is not already spoken for takes it.
        if (m_shared->idle > m_shared->queue.size()) {
            m_shared->queue.push_back(std::move(job));
            m_shared->ready.notify_one();
            return {};
        }
    }
    try {
        // Workers are detached: each holds the shared state, and one still busy when the pool
        // goes finishes its work and ends.
        std::thread(&BlockingPool::work, m_shared, std::move(job)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return {};
}

void BlockingPool::work(const std::shared_ptr<Shared>& shared, std::function<void()> first) {
    std::function<void()> next = std::move(first);
    while (true) {
        try {
            next();
        } catch (...) {
            // The work's own answer covers its failures; what escapes still must not end the
            // process or the worker.
        }
        next = nullptr;
        std::unique_lock lock(shared->mutex);
        ++shared->idle;
        const bool woken = shared->ready.wait_for(
            lock, shared->keep_idle, [&] { return shared->stopping || !shared->queue.empty(); });
        --shared->idle;
        if (!woken || shared->queue.empty()) return;
        next = std::move(shared->queue.front());
        shared->queue.pop_front();
    }
}

}  // namespace sondrel
