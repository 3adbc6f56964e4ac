/*
 * Carries a stop flag from a sender to a receiver through one shared state guarded by a mutex. An
 * end made without a state has nothing to wait for: waiting returns at once, as if stopped, and
 * sending does nothing.
 */
#include "player/stop_channel.hpp"

namespace sondrel {

void StopReceiver::wait() const {
    if (!m_state) return;
    std::unique_lock guard(m_state->lock);
    m_state->changed.wait(guard, [&] { return m_state->stopped; });
}

bool StopReceiver::wait_for(std::chrono::nanoseconds timeout) const {
    if (!m_state) return true;
    std::unique_lock guard(m_state->lock);
    return m_state->changed.wait_for(guard, timeout, [&] { return m_state->stopped; });
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
    if (this != &other) {
        // Stops the old channel first, or its receiver could wait forever once this sender lets go
        // of the state.
        send();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void StopSender::send() {
    if (!m_state) return;
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopped = true;
    }
    m_state->changed.notify_all();
}

StopChannel make_stop_channel() {
    auto state = std::make_shared<detail::StopState>();
    return StopChannel{StopSender(state), StopReceiver(state)};
}

}  // namespace sondrel
