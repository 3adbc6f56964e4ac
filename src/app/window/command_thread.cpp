/*
 * Runs posted work in order on one detached thread. The thread co-owns the queue, mutex and stop
 * flag, so they stay valid for it after the CommandThread object is gone.
 */
#include "app/window/command_thread.hpp"

#include <thread>

#include "app/window/callback_guard.hpp"

namespace sondrel {

CommandThread::CommandThread() : m_shared(std::make_shared<Shared>()) {
    std::thread([shared = m_shared] {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(shared->mutex);
                shared->ready.wait(lock, [&] { return shared->stopping || !shared->work.empty(); });
                if (shared->stopping) return;
                work = std::move(shared->work.front());
                shared->work.pop_front();
            }
            // Runs with the lock released, so that other threads, or the work itself, can post
            // meanwhile.
            guard_callback("command", work);
        }
    }).detach();
}

// Waits for the mutex only, not for running work; queued work is dropped unrun.
CommandThread::~CommandThread() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->work.clear();
    m_shared->ready.notify_all();
}

void CommandThread::post(std::function<void()> work) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->work.push_back(std::move(work));
    m_shared->ready.notify_one();
}

}  // namespace sondrel
