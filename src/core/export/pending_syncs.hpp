#pragma once
// Finished track files synced to the disk each on a thread of its own, so that a write worker does
// not sit waiting for the disk while audio is left to encode. The export waits for every sync
// before it commits, so nothing is committed that is not on the disk.

#include <cstddef>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/export_types.hpp"
#include "core/export/output_file.hpp"

namespace sondrel {

class PendingSyncs {
public:
    PendingSyncs() = default;
    PendingSyncs(const PendingSyncs&) = delete;
    PendingSyncs& operator=(const PendingSyncs&) = delete;
    ~PendingSyncs();

    // Syncs and closes `file`, the finished file of `job`, in the background (on this thread when
    // no thread can be started). A failure is kept as the job's write error.
    void add(const TrackJob& job, OutputFile file);

    // Waits for every sync started (call it once nothing adds any more); the failures with their
    // jobs, in no particular order. An exception a sync met is thrown here.
    std::vector<std::pair<const TrackJob*, ExportError>> wait();

private:
    struct Pending {
        const TrackJob* job;
        OutputFile file;
    };
    void sync(Pending& pending);
    void join();

    std::mutex m_lock;             // over the lists below
    std::list<Pending> m_pending;  // stable addresses for the threads
    std::vector<std::jthread> m_threads;
    std::vector<std::pair<const TrackJob*, ExportError>> m_failures;
    std::exception_ptr m_thrown;
};

}  // namespace sondrel
