#include "core/export/pending_syncs.hpp"

#include <system_error>

namespace sondrel {

PendingSyncs::~PendingSyncs() {
    wait();
}

void PendingSyncs::add(const TrackJob& job, OutputFile file) {
    Pending* pending = nullptr;
    {
        std::lock_guard lock(m_lock);
        pending = &m_pending.emplace_back(Pending{&job, std::move(file)});
    }
    try {
        std::jthread thread([this, pending] { sync(*pending); });
        std::lock_guard lock(m_lock);
        m_threads.push_back(std::move(thread));
    } catch (const std::system_error&) {
        sync(*pending);
    }
}

void PendingSyncs::sync(Pending& pending) {
    auto closed = pending.file.sync_and_close();
    if (closed) return;
    std::lock_guard lock(m_lock);
    m_failures.emplace_back(pending.job, ExportError::write(pending.job->written.path,
                                                            WriteFailure::system(closed.error())));
}

std::vector<std::pair<const TrackJob*, ExportError>> PendingSyncs::wait() {
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_lock);
        threads = std::move(m_threads);
        m_threads.clear();
    }
    threads.clear();  // joins
    std::lock_guard lock(m_lock);
    m_pending.clear();
    return std::exchange(m_failures, {});
}

}  // namespace sondrel
