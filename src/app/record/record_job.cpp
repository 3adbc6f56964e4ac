/*
 * Does the device work of the record screen on values alone, without touching the App. The open
 * job prepares a RecordState and returns the generation unchanged, for finish_record_ready to
 * compare. The list job turns devices into page records in the order list_input_devices gives
 * them.
 */
#include "app/record/record_job.hpp"

#include "app/record/recording.hpp"
#include "core/settings/folders.hpp"
#include "player/input_devices.hpp"

namespace sondrel {

std::expected<ReadyRecording, std::string> record_ready_job(RecordJobInput input) {
    auto state = prepare_recording(input.open_input, input.config, input.release, input.options,
                                   default_record_folder());
    if (!state) return std::unexpected(state.error());
    return ReadyRecording{input.generation, std::make_unique<RecordState>(std::move(*state))};
}

std::vector<InputDeviceDto> input_devices_job(const AudioSystem& audio) {
    std::vector<InputDeviceDto> out;
    // A non-const reference, so that the fields can be moved out.
    for (InputDevice& device : list_input_devices(audio)) {
        out.push_back(InputDeviceDto{std::move(device.id), std::move(device.name), device.direct,
                                     device.is_default, std::move(device.rates)});
    }
    return out;
}

std::vector<InputDeviceDto> input_devices_job() {
    return input_devices_job(system_audio());
}

}  // namespace sondrel
