#pragma once
// The two background jobs of the record screen: opening the input for the release (off the main
// thread, since opening a device can take a while) and listing the input devices.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/record/record_state.hpp"
#include "app/records/page_records.hpp"
#include "core/settings/config.hpp"
#include "player/open_input.hpp"

namespace sondrel {

// What the job takes out of the App under the lock.
struct RecordJobInput {
    Config config;
    Release release;
    InputOpener open_input;
    std::uint64_t generation = 0;
    AnalysisOptions options;
};

// An opened input, with the number that tells whether a later open has superseded it.
struct ReadyRecording {
    std::uint64_t generation = 0;
    std::unique_ptr<RecordState> state;
};

// Runs without the App lock. Errors: prepare_recording's texts.
std::expected<ReadyRecording, std::string> record_ready_job(RecordJobInput input);

// The input devices, the default first; never fails.
std::vector<InputDeviceDto> input_devices_job(const AudioSystem& audio);
std::vector<InputDeviceDto> input_devices_job();

}  // namespace sondrel
