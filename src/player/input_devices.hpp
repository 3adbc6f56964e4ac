#pragma once
// The input devices the settings offer, with the rates each can record at; the default first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/open_input.hpp"

namespace sondrel {

struct InputDevice {
    std::string id;              // device_label: what the settings store
    std::string name;            // display name
    std::optional<bool> direct;  // never filled in by the listing
    bool is_default = false;
    std::vector<std::uint32_t> rates;  // ascending, from RECORD_RATES

    bool operator==(const InputDevice&) const = default;
};

// Never fails: problems give shorter lists.
std::vector<InputDevice> list_input_devices(const AudioSystem& audio);
std::vector<InputDevice> list_input_devices();

std::vector<std::uint32_t> device_rates(const AudioSystem& audio, const AudioDevice& device);

}  // namespace sondrel
