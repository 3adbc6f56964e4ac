#pragma once
// A client clock that never waits: sleeping moves its time on and is written down; a request
// cancelled before a sleep does not sleep.

#include <chrono>
#include <mutex>
#include <vector>

#include "core/discogs/client.hpp"

namespace sondrel::test {

class FakeClientClock final : public ClientClock {
public:
    std::chrono::steady_clock::time_point now() override {
        std::lock_guard hold(m_lock);
        return m_now;
    }
    bool sleep_for(std::chrono::nanoseconds duration, RequestControl& control) override {
        if (control.cancelled()) return false;
        std::lock_guard hold(m_lock);
        m_sleeps.push_back(duration);
        m_now += duration;
        return true;
    }
    std::vector<std::chrono::nanoseconds> sleeps() const {
        std::lock_guard hold(m_lock);
        return m_sleeps;
    }

private:
    mutable std::mutex m_lock;
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    std::vector<std::chrono::nanoseconds> m_sleeps;
};

}  // namespace sondrel::test
