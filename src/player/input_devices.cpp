/*
 * Builds the list of inputs to choose from. Each input of the host gets its label, display name
 * and recordable rates, and those without a rate are dropped. A failed enumeration gives an empty
 * list, and the default input is moved to the front.
 */
#include "player/input_devices.hpp"

#include <algorithm>

namespace sondrel {

std::vector<std::uint32_t> device_rates(const AudioSystem& audio, const AudioDevice& device) {
    if (audio.exclusive) {
        if (auto endpoint = device_endpoint_id(device)) {
            // No rates from the exclusive backend is no final answer: the ranges of the shared
            // stream are tried next.
            std::vector<std::uint32_t> rates = exclusive_rates(*audio.exclusive, *endpoint);
            if (!rates.empty()) return rates;
        }
    }
    auto ranges = device.input_configs();
    if (!ranges) return {};
    return offered_rates(usable_configs(*ranges));
}

std::vector<InputDevice> list_input_devices(const AudioSystem& audio) {
    AudioHost& host = *audio.host;
    std::optional<std::string> default_label;
    if (DevicePtr fallback = host.default_input()) default_label = device_label(host, *fallback);
    auto devices = host.devices();
    if (!devices) return {};
    std::vector<InputDevice> out;
    for (const DevicePtr& device : *devices) {
        if (!device->is_input()) continue;
        InputDevice entry;
        entry.id = device_label(host, *device);
        entry.name = display_name(*device);
        entry.is_default = default_label && *default_label == entry.id;
        entry.rates = device_rates(audio, *device);
        if (entry.rates.empty() || entry.id == "alsa:null") continue;
        out.push_back(std::move(entry));
    }
    // The sort is stable, so the inputs after the default keep the host's order.
    std::ranges::stable_sort(out, [](const InputDevice& a, const InputDevice& b) {
        return a.is_default && !b.is_default;
    });
    return out;
}

std::vector<InputDevice> list_input_devices() {
    return list_input_devices(system_audio());
}

}  // namespace sondrel
