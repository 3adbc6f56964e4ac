#pragma once
// The commands that run as tasks on the blocking pool: they decode their arguments, take what
// their job needs under one short hold of the App lock, run the job without it, store the result
// under a second short hold and answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/command_port.hpp"
#include "app/commands/command_answer.hpp"
#include "app/records/page_records.hpp"
#include "app/state/app.hpp"

namespace sondrel {

// What the tasks reach outside the App through.
struct CommandSeams {
    // The input devices, the default first; never fails.
    std::function<std::vector<InputDeviceDto>()> list_devices;
};

// The real ones: the system's audio devices.
CommandSeams default_command_seams();

struct TaskContext {
    std::shared_ptr<AppHolder> holder;
    const CommandCall& call;
    std::uint64_t number;  // names the task in the text of a job that stopped
    const CommandSeams& seams;
};

// Runs the whole task on the calling thread and gives its answer; the caller delivers it once the
// task has let go of everything it held.
using AsyncCommand = CommandAnswer (*)(const TaskContext& task);

// The task of the asynchronous command of that exact name, or null.
AsyncCommand find_async_command(std::string_view name);

}  // namespace sondrel
