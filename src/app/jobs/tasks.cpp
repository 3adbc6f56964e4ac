#include "app/jobs/tasks.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>

#include "app/jobs/jobs.hpp"

namespace sondrel {
namespace {

// Runs the job; an exception escaping it becomes the page's "stopped unexpectedly" text.
template <class Job>
auto guarded(Job&& job) -> decltype(job()) {
    try {
        return job();
    } catch (const std::exception& error) {
        return std::unexpected(stopped_unexpectedly_text(error.what()));
    } catch (...) {
        return std::unexpected(stopped_unexpectedly_text("unknown failure"));
    }
}

}  // namespace

std::string stopped_unexpectedly_text(std::string_view what) {
    return fmt::format("the step stopped unexpectedly: {}", what);
}

TaskAnswer load_recordings_task(AppHolder& holder, std::shared_ptr<ProgressChannel> progress) {
    LoadInput input;
    {
        std::lock_guard lock(holder.mutex);
        input = holder.app.begin_load();
    }
    auto read = guarded([&]() -> std::expected<ReadRecordings, std::string> {
        ChannelSink sink(std::move(progress), input.cancel);
        return read_recordings_job(input.files, sink);
    });
    if (!read) return std::unexpected(std::move(read).error());
    std::lock_guard lock(holder.mutex);
    holder.app.finish_load(std::move(read->loaded));
    return recordings_reply(read->rows);
}

TaskAnswer find_release_task(AppHolder& holder, const SourceDto& source,
                             std::shared_ptr<ProgressChannel> progress) {
    auto parsed = parse_source(source);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    FindInput input;
    {
        std::lock_guard lock(holder.mutex);
        input = holder.app.begin_find();
    }
    auto outcome = guarded([&]() -> std::expected<IdentifyOutcome, std::string> {
        ChannelSink sink(std::move(progress), input.cancel);
        return identify_job(*input.client, *parsed,
                            input.recordings ? &*input.recordings : nullptr, sink);
    });
    std::lock_guard lock(holder.mutex);
    holder.app.finish_find(std::move(input.recordings));
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return identify_result_reply(holder.app.store_identify_outcome(std::move(*outcome)));
}

TaskAnswer pick_candidate_task(AppHolder& holder, std::uint64_t id,
                               std::shared_ptr<ProgressChannel> progress) {
    std::optional<PickInput> input;
    {
        std::lock_guard lock(holder.mutex);
        auto begun = holder.app.begin_pick();
        if (!begun) return std::unexpected(std::move(begun).error());
        input = std::move(*begun);
    }
    // The job reports nothing and looks at no flag; the channel only lives as long as the call.
    (void)progress;
    auto outcome = guarded([&]() -> std::expected<IdentifyOutcome, std::string> {
        return fetch_candidate_job(*input->client, input->candidates, id);
    });
    if (!outcome) return std::unexpected(std::move(outcome).error());
    std::lock_guard lock(holder.mutex);
    return identify_result_reply(holder.app.store_identify_outcome(std::move(*outcome)));
}

TaskAnswer write_tracks_task(AppHolder& holder, const WriteOptions& options,
                             std::shared_ptr<ProgressChannel> progress) {
    std::optional<WriteJob> job;
    CancelFlag cancel;
    {
        std::lock_guard lock(holder.mutex);
        auto prepared = holder.app.prepare_write(options);
        if (!prepared) return std::unexpected(std::move(prepared).error());
        job = std::move(*prepared);
        cancel = holder.app.new_cancel_flag();
    }
    auto summary = guarded([&]() -> std::expected<WriteSummary, std::string> {
        ChannelSink sink(std::move(progress), cancel);
        return run_write_job(std::move(*job), sink);
    });
    if (!summary) return std::unexpected(std::move(summary).error());
    std::lock_guard lock(holder.mutex);
    holder.app.finish_write();
    return write_summary_reply(*summary);
}

}  // namespace sondrel
