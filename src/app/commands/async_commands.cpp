#include "app/commands/async_commands.hpp"

#include <array>
#include <utility>

#include "app/commands/app_lock.hpp"
#include "app/commands/command_arguments.hpp"
#include "app/commands/job_stop.hpp"
#include "player/input_devices.hpp"

namespace sondrel {
namespace {

using Answer = CommandAnswer;

Answer input_devices(const TaskContext& task) {
    auto job = [&] { return task.seams.list_devices(); };
    auto devices = run_guarded(task.number, job);
    if (!devices) return Answer::error(std::move(devices).error().text);
    return json_answer([&] { return input_devices_reply(*devices); });
}

struct Entry {
    std::string_view name;
    AsyncCommand task;
};

constexpr std::array kCommands{
    Entry{"input_devices", input_devices},
};

}  // namespace

CommandSeams default_command_seams() {
    CommandSeams seams;
    seams.list_devices = [] {
        std::vector<InputDeviceDto> rows;
        for (InputDevice& device : list_input_devices()) {
            rows.push_back(InputDeviceDto{std::move(device.id), std::move(device.name),
                                          device.direct, device.is_default,
                                          std::move(device.rates)});
        }
        return rows;
    };
    return seams;
}

AsyncCommand find_async_command(std::string_view name) {
    for (const Entry& entry : kCommands) {
        if (entry.name == name) return entry.task;
    }
    return nullptr;
}

}  // namespace sondrel
