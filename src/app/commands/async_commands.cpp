/*
 * Runs each long page command from argument decoding to a finished answer, which is returned to
 * the caller rather than sent from here. Arguments are decoded first, so a bad one ends the task
 * before its job starts. Loading, searching, picking and writing pass the decoded values on with
 * the App holder, while the device list and the recording input run their jobs here through
 * run_guarded. A table pairs the command names with these functions for the lookup at the end.
 */
#include "app/commands/async_commands.hpp"

#include <array>
#include <utility>

#include "app/commands/app_lock.hpp"
#include "app/commands/command_arguments.hpp"
#include "app/jobs/job_stop.hpp"
#include "app/jobs/tasks.hpp"
#include "app/record/record_job.hpp"
#include "app/record/record_records.hpp"

namespace sondrel {
namespace {

using Answer = CommandAnswer;

Answer input_devices(const TaskContext& task) {
    auto job = [&] { return task.seams.list_devices(); };
    // A job that stops comes back as an error rather than a value, and the task number lets its
    // text name the task.
    auto devices = run_guarded(task.number, job);
    if (!devices) return Answer::error(std::move(devices).error().text);
    return json_answer([&] { return input_devices_reply(*devices); });
}

// The success text is JSON already, so it is passed on without going through a writer again.
Answer answer_of(TaskAnswer answer) {
    if (!answer) return Answer::error(std::move(answer).error());
    return Answer::json(std::move(*answer));
}

Answer load_recordings(const TaskContext& task) {
    const CommandArguments args(task.call);
    auto progress = args.channel("progress");
    if (!progress) return Answer::error(progress.error());
    return answer_of(load_recordings_task(*task.holder, task.number, std::move(*progress)));
}

Answer find_release(const TaskContext& task) {
    const CommandArguments args(task.call);
    // The checks run in order, so with both arguments bad the page hears only about the source.
    auto source = args.source("source");
    if (!source) return Answer::error(source.error());
    auto progress = args.channel("progress");
    if (!progress) return Answer::error(progress.error());
    return answer_of(find_release_task(*task.holder, task.number, *source, std::move(*progress)));
}

Answer pick_candidate(const TaskContext& task) {
    const CommandArguments args(task.call);
    auto id = args.u64("id");
    if (!id) return Answer::error(id.error());
    auto progress = args.channel("progress");
    if (!progress) return Answer::error(progress.error());
    return answer_of(pick_candidate_task(*task.holder, task.number, *id, std::move(*progress)));
}

Answer write_tracks(const TaskContext& task) {
    const CommandArguments args(task.call);
    auto options = args.write_options("options");
    if (!options) return Answer::error(options.error());
    auto progress = args.channel("progress");
    if (!progress) return Answer::error(progress.error());
    return answer_of(write_tracks_task(*task.holder, task.number, *options, std::move(*progress)));
}

// Opens the recording input off the lock; a later record_ready that started meanwhile wins.
Answer record_ready(const TaskContext& task) {
    AppHolder& holder = *task.holder;
    // The lock is let go as soon as this returns, so a slow opening below does not hold up other
    // commands.
    auto input = with_app(holder, [](App& app) { return app.begin_record_ready(); });
    if (!input) return Answer::error(std::move(input).error());
    // The input is moved into the job, so this closure can run only once.
    auto job = [&] { return record_ready_job(std::move(*input)); };
    auto opened = run_guarded(task.number, job);
    if (!opened) return Answer::error(std::move(opened).error().text);
    // Two results are nested here: the outer one fails when the job stopped, the inner one when
    // the opening itself was refused. The outer must be checked first, since reading the inner
    // needs it.
    if (!*opened) return Answer::error(std::move(*opened).error());
    auto ready =
        with_app(holder, [&](App& app) { return app.finish_record_ready(std::move(**opened)); });
    // The reply is written after the second hold has ended.
    return answer_with(std::move(ready), record_ready_reply);
}

struct Entry {
    std::string_view name;
    AsyncCommand task;
};

constexpr std::array kCommands{
    Entry{"load_recordings", load_recordings}, Entry{"find_release", find_release},
    Entry{"pick_candidate", pick_candidate},   Entry{"write_tracks", write_tracks},
    Entry{"input_devices", input_devices},     Entry{"record_ready", record_ready},
};

}  // namespace

CommandSeams default_command_seams() {
    CommandSeams seams;
    // The device task calls this without checking it, so seams built elsewhere must fill it too.
    seams.list_devices = [] { return input_devices_job(); };
    return seams;
}

// Names must match whole and in case: "find" does not reach "find_release". Callers must test for
// null before calling the result.
AsyncCommand find_async_command(std::string_view name) {
    for (const Entry& entry : kCommands) {
        if (entry.name == name) return entry.task;
    }
    return nullptr;
}

}  // namespace sondrel
