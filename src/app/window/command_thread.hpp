#pragma once
// The one thread that runs the page's commands, so that a long synchronous command never holds up
// the GTK thread. Calls run one at a time in the order they came.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sondrel {

class CommandThread {
public:
    CommandThread();
    // The thread is detached: a command still running when the window closes is abandoned.
    ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void post(std::function<void()> work);

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> work;
        bool stopping = false;
    };
    std::shared_ptr<Shared> m_shared;
};

}  // namespace sondrel
