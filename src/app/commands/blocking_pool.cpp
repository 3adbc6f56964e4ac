#include "app/commands/blocking_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace sondrel {

struct BlockingPool::Shared {
    std::chrono::milliseconds keep_idle{0};
    std::size_t max_threads = 1;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;  // in the order the calls came
    std::size_t threads = 0;                  // workers alive, busy or idle
    std::size_t idle = 0;
    bool stopping = false;
    std::atomic<std::uint64_t> tasks{0};
};

BlockingPool::BlockingPool(std::chrono::milliseconds keep_idle, std::size_t max_threads)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->keep_idle = keep_idle;
    m_shared->max_threads = std::max<std::size_t>(max_threads, 1);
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
    // Held apart from a new thread, so that it is still there when no thread could be started.
    auto first = std::make_shared<std::function<void()>>(std::move(job));
    {
        std::lock_guard lock(m_shared->mutex);
        // An idle worker that is not already spoken for takes it, and with every worker busy at
        // the bound it waits behind the calls before it.
        if (m_shared->idle > m_shared->queue.size() || m_shared->threads >= m_shared->max_threads) {
            m_shared->queue.push_back(std::move(*first));
            m_shared->ready.notify_one();
            return {};
        }
        ++m_shared->threads;
    }
    try {
        // Workers are detached: each holds the shared state, and one still busy when the pool
        // goes finishes its work and ends.
        std::thread([shared = m_shared, first] { work(shared, std::move(*first)); }).detach();
    } catch (const std::system_error& error) {
        std::lock_guard lock(m_shared->mutex);
        --m_shared->threads;
        // A running worker takes the job in its turn; with none, nothing ever would.
        if (m_shared->threads == 0) return std::unexpected(std::string(error.what()));
        m_shared->queue.push_back(std::move(*first));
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
        if (shared->queue.empty()) {
            ++shared->idle;
            shared->ready.wait_for(lock, shared->keep_idle,
                                   [&] { return shared->stopping || !shared->queue.empty(); });
            --shared->idle;
        }
        if (shared->queue.empty()) {
            --shared->threads;
            return;
        }
        next = std::move(shared->queue.front());
        shared->queue.pop_front();
    }
}

}  // namespace sondrel
