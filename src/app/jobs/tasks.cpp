/*
 * Carries the long commands through three stages: take the input from the App under its mutex, run
 * the job unlocked, then lock again to store the result and build the reply. Each command has a
 * steps function with these stages and a task function that wraps it in guarded. Loading and
 * identification also carry a generation from the first stage to the last, where the App may
 * refuse the result. The order matters most for find_release_steps, which has to give the
 * recordings back before it looks at the job's outcome.
 */
#include "app/jobs/tasks.hpp"

#include <mutex>
#include <optional>

#include "app/jobs/job_stop.hpp"
#include "app/jobs/jobs.hpp"

namespace sondrel {
namespace {

// Runs `work`; an exception escaping it becomes the stop text of task `task`. Around a job this is
// the job's own failure; around a whole task it keeps anything else a task meets (building the
// Discogs client, say) from ending the process.
template <class Work>
auto guarded(std::uint64_t task, Work&& work) -> decltype(work()) {
    // There are two layers of expected here: the outer one tells whether work threw, the inner one
    // is its own result. Flattening them makes a thrown and a returned error look alike to the
    // caller, so work must return an expected whose error is a string.
    auto result = run_guarded(task, work);
    if (!result) return std::unexpected(std::move(result).error().text);
    return std::move(*result);
}

TaskAnswer load_recordings_steps(AppHolder& holder, std::uint64_t task,
                                 std::shared_ptr<ProgressChannel> progress) {
    LoadInput input;
    {
        // The block ends the lock before the job starts; without it the App would stay locked for
        // the whole read.
        std::lock_guard lock(holder.mutex);
        input = holder.app.begin_load();
    }
    // The sink is built inside the guarded call, so it is gone when the job ends, and a throw
    // while building it is answered like one from the job.
    auto read = guarded(task, [&]() -> std::expected<ReadRecordings, std::string> {
        ChannelSink sink(std::move(progress), input.cancel);
        return read_recordings_job(input.files, sink);
    });
    // Leaves before finish_load, so a failed read changes nothing in the App.
    if (!read) return std::unexpected(std::move(read).error());
    std::lock_guard lock(holder.mutex);
    // Only the loaded recordings are moved out; the rows stay behind in read for the reply.
    auto stored = holder.app.finish_load(std::move(read->loaded), input.generation);
    if (!stored) return std::unexpected(std::move(stored).error());
    return recordings_reply(read->rows);
}

TaskAnswer find_release_steps(AppHolder& holder, std::uint64_t task, const SourceDto& source,
                              std::shared_ptr<ProgressChannel> progress) {
    // Parsed before begin_find, so a refused source never takes the recordings out of the App.
    auto parsed = parse_source(source);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    FindInput input;
    {
        std::lock_guard lock(holder.mutex);
        input = holder.app.begin_find();
    }
    // The inner guard is essential: if an exception went straight to the outer one, finish_find
    // below would be skipped and the recordings lost.
    auto outcome = guarded(task, [&]() -> std::expected<IdentifyOutcome, std::string> {
        ChannelSink sink(std::move(progress), input.cancel);
        return identify_job(*input.client, *parsed, input.recordings ? &*input.recordings : nullptr,
                            sink);
    });
    std::lock_guard lock(holder.mutex);
    // Back in whatever the job's end, a stop on an internal assertion included.
    holder.app.finish_find(std::move(input.recordings));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    auto stored = holder.app.finish_identify(std::move(*outcome), input.generation);
    if (!stored) return std::unexpected(std::move(stored).error());
    return identify_result_reply(*stored);
}

TaskAnswer pick_candidate_steps(AppHolder& holder, std::uint64_t task, std::uint64_t id,
                                std::shared_ptr<ProgressChannel> progress) {
    // Optional because begin_pick may refuse; the early return inside the block releases the lock
    // as well.
    std::optional<PickInput> input;
    {
        std::lock_guard lock(holder.mutex);
        auto begun = holder.app.begin_pick();
        if (!begun) return std::unexpected(std::move(begun).error());
        input = std::move(*begun);
    }
    auto outcome = guarded(task, [&]() -> std::expected<IdentifyOutcome, std::string> {
        ChannelSink sink(std::move(progress), input->cancel);
        return fetch_candidate_job(*input->client, input->candidates, id, sink);
    });
    if (!outcome) return std::unexpected(std::move(outcome).error());
    std::lock_guard lock(holder.mutex);
    auto stored = holder.app.finish_identify(std::move(*outcome), input->generation);
    if (!stored) return std::unexpected(std::move(stored).error());
    return identify_result_reply(*stored);
}

TaskAnswer write_tracks_steps(AppHolder& holder, std::uint64_t task, const WriteOptions& options,
                              std::shared_ptr<ProgressChannel> progress) {
    std::optional<WriteJob> job;
    CancelFlag cancel;
    {
        std::lock_guard lock(holder.mutex);
        auto prepared = holder.app.prepare_write(options);
        if (!prepared) return std::unexpected(std::move(prepared).error());
        job = std::move(*prepared);
        // The flag is made only once the write is prepared, so a refused write makes no new one.
        cancel = holder.app.new_cancel_flag();
    }
    auto summary = guarded(task, [&]() -> std::expected<WriteSummary, std::string> {
        ChannelSink sink(std::move(progress), cancel);
        // The job is moved from here, so it can be run only once.
        return run_write_job(std::move(*job), sink);
    });
    // Returning before finish_write is what keeps the review and its acceptance after a failure.
    if (!summary) return std::unexpected(std::move(summary).error());
    std::lock_guard lock(holder.mutex);
    holder.app.finish_write();
    return write_summary_reply(*summary);
}

}  // namespace

// The outer guard covers what the inner one does not: the calls into the App and the building of
// the reply. A lock held at the throw is released on the way out.
TaskAnswer load_recordings_task(AppHolder& holder, std::uint64_t task,
                                std::shared_ptr<ProgressChannel> progress) {
    return guarded(task, [&] { return load_recordings_steps(holder, task, std::move(progress)); });
}

TaskAnswer find_release_task(AppHolder& holder, std::uint64_t task, const SourceDto& source,
                             std::shared_ptr<ProgressChannel> progress) {
    return guarded(task,
                   [&] { return find_release_steps(holder, task, source, std::move(progress)); });
}

TaskAnswer pick_candidate_task(AppHolder& holder, std::uint64_t task, std::uint64_t id,
                               std::shared_ptr<ProgressChannel> progress) {
    return guarded(task,
                   [&] { return pick_candidate_steps(holder, task, id, std::move(progress)); });
}

TaskAnswer write_tracks_task(AppHolder& holder, std::uint64_t task, const WriteOptions& options,
                             std::shared_ptr<ProgressChannel> progress) {
    return guarded(task,
                   [&] { return write_tracks_steps(holder, task, options, std::move(progress)); });
}

}  // namespace sondrel
