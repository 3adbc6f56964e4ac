/*
 * Gives each added file a thread that syncs and closes it, and gathers failures under m_lock until
 * wait has joined the threads and hands them over.
 */
#include "core/export/pending_syncs.hpp"

#include <exception>
#include <system_error>

namespace sondrel {

PendingSyncs::~PendingSyncs() {
    join();
}

void PendingSyncs::add(const TrackJob& job, OutputFile file) {
    Pending* pending = nullptr;
    {
        std::lock_guard lock(m_lock);
        pending = &m_pending.emplace_back(Pending{&job, std::move(file)});
    }
    try {
        // The list node's address stays valid while later files are added.
        std::jthread thread([this, pending] { sync(*pending); });
        std::lock_guard lock(m_lock);
        m_threads.push_back(std::move(thread));
    } catch (const std::system_error&) {
        sync(*pending);
    }
}

void PendingSyncs::sync(Pending& pending) {
    try {
        auto closed = pending.file.sync_and_close();
        if (closed) return;
        std::lock_guard lock(m_lock);
        m_failures.emplace_back(
            pending.job,
            ExportError::write(pending.job->written.path, WriteFailure::system(closed.error())));
    } catch (...) {
        // Carried to the thread that waits, where the job boundary catches it.
        std::lock_guard lock(m_lock);
        if (!m_thrown) m_thrown = std::current_exception();
    }
}

void PendingSyncs::join() {
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_lock);
        threads = std::move(m_threads);
        m_threads.clear();
    }
    // Joined without holding m_lock, because a failing sync needs it to record its error.
    threads.clear();  // joins
    std::lock_guard lock(m_lock);
    // Cleared only after the join, since the threads work on these entries.
    m_pending.clear();
}

std::vector<std::pair<const TrackJob*, ExportError>> PendingSyncs::wait() {
    join();
    std::lock_guard lock(m_lock);
    // The exchange empties m_thrown, so a later wait does not throw it again.
    if (m_thrown) std::rethrow_exception(std::exchange(m_thrown, nullptr));
    return std::exchange(m_failures, {});
}

}  // namespace sondrel
