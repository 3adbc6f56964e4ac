#pragma once
// A one-way stop signal between the app and an input thread: the thread stops on a message or when
// the sender is gone, so a sender dropped on a failed open lets a still running thread end.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace sondrel {

namespace detail {
struct StopState {
    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
};
}  // namespace detail

class StopReceiver {
public:
    StopReceiver() = default;
    explicit StopReceiver(std::shared_ptr<detail::StopState> state) : m_state(std::move(state)) {}

    // Blocks until a stop message or until the sender is gone.
    void wait() const;
    // True when stopped within `timeout`.
    bool wait_for(std::chrono::nanoseconds timeout) const;

private:
    std::shared_ptr<detail::StopState> m_state;
};

class StopSender {
public:
    StopSender() = default;
    explicit StopSender(std::shared_ptr<detail::StopState> state) : m_state(std::move(state)) {}
    StopSender(StopSender&& other) noexcept = default;
    StopSender& operator=(StopSender&& other) noexcept;
    ~StopSender() { send(); }

    // Sends the stop message; harmless when the receiver is gone or already stopped.
    void send();

private:
    std::shared_ptr<detail::StopState> m_state;
};

struct StopChannel {
    StopSender sender;
    StopReceiver receiver;
};

StopChannel make_stop_channel();

}  // namespace sondrel
