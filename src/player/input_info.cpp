#include "player/input_info.hpp"

namespace sondrel {

InputHandle& InputHandle::operator=(InputHandle&& other) noexcept {
    if (this != &other) {
        release();
        m_stop = std::move(other.m_stop);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

void InputHandle::release() {
    m_stop.send();
    // Input threads catch everything they throw, so joining never sees an escaped exception.
    if (m_thread.joinable()) m_thread.join();
    m_stop = StopSender();
}

}  // namespace sondrel
