/*
 * Collects tasks from other threads in a locked deque and runs them in batches from a GLib idle
 * source. The first post after a drain schedules that source; further posts only append until it
 * fires.
 */
#include "app/window/main_queue.hpp"

#include <glib.h>

#include "app/window/callback_guard.hpp"

namespace sondrel {

void MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_tasks.push_back(std::move(task));
    if (m_scheduled) return;
    m_scheduled = true;
    // The idle source owns this reference, so the queue outlives a drain that is still pending.
    auto* self = new std::shared_ptr<MainQueue>(shared_from_this());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
            return G_SOURCE_REMOVE;
        },
        self, [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

void MainQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_tasks.clear();
}

void MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_tasks);
        // Cleared under the same lock as the swap: a task posted while the batch runs then
        // schedules a new drain instead of waiting for one that never comes.
        m_scheduled = false;
    }
    // A task that throws must not take the window down with it.
    for (auto& task : batch) guard_callback("window task", task);
}

}  // namespace sondrel
