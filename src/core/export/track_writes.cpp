/*
 * Spreads the writing of the planned tracks over worker threads and collects what went wrong. Each
 * worker asks the schedule for work until it gets none: a whole track, or one piece of a long FLAC
 * track when too few tracks are left to occupy the threads. A failure, a cancel or an exception
 * stops the handing out, while work already under way runs to its end. The schedule's lock guards
 * its counters, and a second lock guards the error list and the saved exception.
 */
#include "core/export/track_writes.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/export/export_workers.hpp"
#include "core/export/track_writer.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// One piece of work: a whole track (piece none) or one piece of a pieced track.
struct Work {
    // Index into the jobs, not into the schedule's order.
    std::size_t job = 0;
    std::optional<std::size_t> piece;
};

// Hands out each track or piece once. It refers to the jobs and the picture without owning them,
// so both must outlive it.
class Schedule {
public:
    Schedule(std::span<const TrackJob> jobs, bool flac, const CoverPicture* picture,
             std::uint64_t piece_frames, std::size_t workers)
        : m_jobs(jobs),
          m_flac(flac),
          m_picture(picture),
          m_piece_frames(piece_frames),
          m_workers(workers),
          m_pieced(jobs.size()) {
        std::vector<std::uint64_t> lengths;
        lengths.reserve(jobs.size());
        for (const auto& job : jobs) lengths.push_back(job.written.frames);
        m_order = longest_first(lengths);
    }

    // The next work, or none when everything is taken or work has stopped.
    std::optional<Work> take() {
        std::lock_guard lock(m_lock);
        if (m_stopped) return std::nullopt;
        // Remaining pieces of a started track go before any new track. After the last piece
        // m_current stays set, and this test fails until another pieced track replaces it.
        if (m_current && m_next_piece < m_pieced[*m_current]->pieces())
            return Work{*m_current, m_next_piece++};
        if (m_next_track == m_order.size()) return std::nullopt;
        const std::size_t job = m_order[m_next_track++];
        // Counts the track just taken. With 10 tracks and 8 workers, the third gives 10 - 3 + 1 =
        // 8 and is written whole; the fourth gives 7 and may be split.
        const std::size_t not_started = m_order.size() - m_next_track + 1;
        if (!worth_pieces(m_jobs[job], not_started)) return Work{job, std::nullopt};
        m_pieced[job] = std::make_unique<PiecedFlacTrack>(m_jobs[job], m_picture, m_piece_frames);
        m_current = job;
        // Piece 0 goes to this caller, so the next one starts at 1.
        m_next_piece = 1;
        return Work{job, 0};
    }

    // Takes no lock: the vector keeps its size after construction, and take() fills the slot under
    // the lock before it hands out any piece of that job. Call it only for work that has a piece;
    // other slots are null.
    PiecedFlacTrack& pieced(std::size_t job) { return *m_pieced[job]; }

    void stop() {
        std::lock_guard lock(m_lock);
        m_stopped = true;
    }

private:
    // The range test has to precede the subtraction, as a backward range would otherwise compare
    // as a huge unsigned length. An empty track is therefore handed out whole, and write_track
    // reports it.
    bool worth_pieces(const TrackJob& job, std::size_t not_started) const {
        return m_flac && not_started < m_workers && job.end_frame > job.start_frame &&
               job.end_frame - job.start_frame > m_piece_frames;
    }

    std::span<const TrackJob> m_jobs;
    bool m_flac;
    const CoverPicture* m_picture;
    std::uint64_t m_piece_frames;
    std::size_t m_workers;
    std::vector<std::size_t> m_order;

    std::mutex m_lock;  // everything below
    std::vector<std::unique_ptr<PiecedFlacTrack>> m_pieced;
    std::size_t m_next_track = 0;
    std::optional<std::size_t> m_current;  // the pieced track whose pieces are being handed out
    std::size_t m_next_piece = 0;
    bool m_stopped = false;
};

}  // namespace

// Returns pairs of 0-based job index and error, sorted by index; an empty list means that every
// track was written. An index can occur more than once when several pieces of a track fail.
std::vector<std::pair<std::size_t, ExportError>> write_tracks(std::span<const TrackJob> jobs,
                                                              const ExportSettings& settings,
                                                              const CoverPicture* picture,
                                                              ProgressSink& sink,
                                                              std::uint64_t piece_frames) {
    // A pieced FLAC track can keep every core busy; WAV tracks are written whole.
    const std::size_t cores = worker_count(SIZE_MAX);
    const std::size_t workers =
        jobs.empty() ? 0 : (settings.flac ? cores : std::min(cores, jobs.size()));
    Schedule schedule(jobs, settings.flac, picture, piece_frames, cores);
    std::mutex errors_lock;
    std::vector<std::pair<std::size_t, ExportError>> errors;
    std::exception_ptr thrown;

    auto fail = [&](std::size_t index, ExportError error) {
        schedule.stop();
        std::lock_guard lock(errors_lock);
        errors.emplace_back(index, std::move(error));
    };
    auto run = [&](const Work& work) -> std::expected<void, ExportError> {
        const TrackJob& job = jobs[work.job];
        // Piece 0 speaks for the whole track, so progress is reported once per track, with a
        // 1-based number.
        if (!work.piece || *work.piece == 0)
            sink.report(Progress::Writing{work.job + 1, jobs.size(),
                                          lossy_utf8(job.written.path.filename().native())});
        if (!work.piece) return write_track(job, settings, picture);
        return schedule.pieced(work.job).write_piece(*work.piece);
    };
    auto worker = [&] {
        try {
            while (auto work = schedule.take()) {
                // Asked after take(), so a cancel is recorded against the work just taken, which
                // is then not started.
                if (sink.cancelled()) {
                    fail(work->job, ExportError::cancelled());
                    return;
                }
                if (auto done = run(*work); !done) {
                    fail(work->job, std::move(done).error());
                    return;
                }
            }
        } catch (...) {
            // Carried to the calling thread, where the job boundary catches it.
            schedule.stop();
            // An exception that left the thread function would end the program. The first one is
            // kept and later ones are dropped.
            std::lock_guard lock(errors_lock);
            if (!thrown) thrown = std::current_exception();
        }
    };

    {
        // The threads join when this scope ends, so the code after it reads `thrown` and `errors`
        // without the lock.
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(worker);
    }
    // An exception takes precedence: errors collected so far are not returned.
    if (thrown) std::rethrow_exception(thrown);
    std::sort(errors.begin(), errors.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return errors;
}

}  // namespace sondrel
