#pragma once
// A progress sink that keeps every report and cancels when told to.

#include <atomic>
#include <mutex>
#include <vector>

#include "core/progress/progress.hpp"

namespace sondrel::test {

class CollectingSink final : public ProgressSink {
public:
    void report(Progress progress) override {
        std::lock_guard hold(m_lock);
        m_reports.push_back(std::move(progress));
    }
    bool cancelled() override { return m_cancelled.load(); }

    void cancel() { m_cancelled.store(true); }
    std::vector<Progress> reports() const {
        std::lock_guard hold(m_lock);
        return m_reports;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Progress> m_reports;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace sondrel::test
