#pragma once
// Hands work from any thread to the GTK main loop, run there in the order it was posted. Replies
// and channel messages share one queue, so a call's messages reach the page before its answer.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sondrel {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    static std::shared_ptr<MainQueue> create() { return std::shared_ptr<MainQueue>(new MainQueue); }

    // Any thread. Dropped once the queue is closed.
    void post(std::function<void()> task);
    // Main thread: nothing posted from now on runs.
    void close();

private:
    MainQueue() = default;
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_scheduled = false;
    bool m_closed = false;
};

}  // namespace sondrel
