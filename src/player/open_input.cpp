/*
 * Finds the recording input by its stored name and opens it. When the device has an exclusive
 * endpoint and a backend exists, that way is tried first and the shared mixer second; otherwise
 * the mixer is the sole way. What went differently from the request is gathered in the info's
 * note, including a hint when the input and output of one piece of hardware sit at another rate
 * than the one asked for.
 */
#include "player/open_input.hpp"

#include <fmt/format.h>

#include "player/record_rates.hpp"

namespace sondrel {
namespace {

// The text between the first "(" and the closing ")" that ends the name; none without one.
std::optional<std::string> hardware_name(const std::string& name) {
    std::size_t open = name.find('(');
    if (open == std::string::npos || name.empty() || name.back() != ')') return std::nullopt;
    // In "Speakers (USB Audio)" the bracket is at 9 of 20 characters, so 9 characters from 10 on
    // are taken: "USB Audio". The last character is known to be ")", which keeps the length from
    // going below zero.
    std::string inside = name.substr(open + 1, name.size() - open - 2);
    if (inside.empty()) return std::nullopt;
    return inside;
}

std::string append_note(const std::optional<std::string>& note, const std::string& text) {
    return note ? fmt::format("{}. {}", *note, text) : text;
}

}  // namespace

std::string display_name(const AudioDevice& device) {
    return device.name().value_or("unknown device");
}

std::optional<std::string> device_endpoint_id(const AudioDevice& device) {
    return device.exclusive_id();
}

// The host's name is put before the id, so equal ids of two hosts give different labels.
std::string device_label(const AudioHost& host, const AudioDevice& device) {
    if (auto id = device.id()) return fmt::format("{}:{}", host.name(), *id);
    return display_name(device);
}

std::expected<DevicePtr, std::string> find_input_device(AudioHost& host,
                                                        const std::optional<std::string>& name) {
    if (!name) {
        if (DevicePtr device = host.default_input()) return device;
        return std::unexpected(
            std::string("no input device found: plug one in, or pick one in Settings"));
    }
    auto devices = host.devices();
    if (!devices) return std::unexpected(devices.error());
    for (const DevicePtr& device : *devices) {
        if (!device->is_input()) continue;
        // Both comparisons are made for one device before the next is looked at, so the host's
        // order decides between a match by label and one by display name.
        if (device_label(host, *device) == *name) return device;
        if (auto shown = device->name(); shown && *shown == *name) return device;
    }
    return std::unexpected(fmt::format(
        "the input device '{}' isn't connected: plug it in, or pick another in Settings", *name));
}

// Pairs of display name and default rate. Outputs without a default configuration are left out,
// and a failed enumeration gives an empty list.
std::vector<std::pair<std::string, std::uint32_t>> output_device_rates(AudioHost& host) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    auto devices = host.devices();
    if (!devices) return out;
    for (const DevicePtr& device : *devices) {
        if (!device->is_output()) continue;
        auto config = device->default_output_config();
        if (!config) continue;
        out.emplace_back(display_name(*device), config->rate);
    }
    return out;
}

// Looks for an output whose bracketed name equals the input's, taking the two as one piece of
// hardware. There is no note when the input's name has no such part, when no output matches, or
// when the output, and the input if its rate is known, are already at the requested rate.
std::optional<std::string> rate_mismatch_note(AudioHost& host, const std::string& input_name,
                                              std::uint32_t requested) {
    auto devices = host.devices();
    if (!devices) return std::nullopt;
    std::vector<std::pair<std::string, std::uint32_t>> outputs = output_device_rates(host);

    std::optional<std::uint32_t> input_rate;
    for (const DevicePtr& device : *devices) {
        if (!device->is_input()) continue;
        auto shown = device->name();
        if (!shown || *shown != input_name) continue;
        if (auto config = device->default_input_config()) input_rate = config->rate;
        // The first input with this name settles the search, even when it has no default
        // configuration and the rate stays unknown.
        break;
    }

    std::optional<std::string> hardware = hardware_name(input_name);
    if (!hardware) return std::nullopt;
    const std::pair<std::string, std::uint32_t>* partner = nullptr;
    for (const auto& output : outputs) {
        if (hardware_name(output.first) == hardware) {
            partner = &output;
            break;
        }
    }
    if (!partner) return std::nullopt;
    // An unknown input rate counts as agreeing. For a request of 48000 with the output at 44100
    // and the input at 48000, this is false and the note names both devices. With both at 44100 it
    // is true, and the output alone is named.
    bool input_agrees = !input_rate || *input_rate == partner->second;
    if (partner->second == requested && input_agrees) return std::nullopt;
    std::string settings =
        input_agrees ? fmt::format("{} at {}", partner->first, rate_khz(partner->second))
                     : fmt::format("{} at {} and {} at {}", partner->first,
                                   rate_khz(partner->second), input_name, rate_khz(*input_rate));
    return fmt::format(
        "{} runs its input and output at one rate, and the system has {}: set both to {} (in the "
        "sound server's settings, such as PipeWire's default.clock.rate)",
        *hardware, settings, rate_khz(requested));
}

InputInfo add_rate_note(AudioHost& host, InputInfo info, std::uint32_t requested,
                        const std::string& input_name) {
    if (info.rate == requested) return info;
    if (auto note = rate_mismatch_note(host, input_name, requested)) {
        info.note = append_note(info.note, *note);
    }
    return info;
}

std::expected<Recorder, std::string> open_input(const AudioSystem& audio,
                                                const std::optional<std::string>& name,
                                                std::uint32_t rate, std::uint16_t bits) {
    // Created before the open, because the input thread and the Recorder returned at the end must
    // hold the same object.
    auto shared = std::make_shared<RecorderShared>();
    auto device = find_input_device(*audio.host, name);
    if (!device) return std::unexpected(device.error());
    const std::string shown = display_name(**device);
    std::optional<std::string> endpoint =
        audio.exclusive ? device_endpoint_id(**device) : std::nullopt;

    std::optional<SpawnedInput> spawned;
    if (!endpoint) {
        auto opened = spawn_shared_input(audio.host, name, rate, bits, shared);
        if (!opened) return std::unexpected(opened.error());
        spawned = std::move(*opened);
    } else {
        auto exclusive =
            spawn_exclusive_input(audio.exclusive, *endpoint, shown, rate, bits, shared);
        if (exclusive) {
            exclusive->info = add_rate_note(*audio.host, std::move(exclusive->info), rate, shown);
            spawned = std::move(*exclusive);
        } else {
            // The reason exclusive capture failed is kept as text, since it is needed either way:
            // in the error if the mixer fails too, or in the note if the mixer works.
            std::string message =
                std::holds_alternative<ExclusiveBusy>(exclusive.error())
                    ? fmt::format("{} is in use by another program (or the sound server holds it)",
                                  shown)
                    : std::get<std::string>(exclusive.error());
            auto opened = spawn_shared_input(audio.host, name, rate, bits, shared);
            if (!opened) {
                std::string text =
                    fmt::format("{}; recording through the system's mixer failed too: {}", message,
                                opened.error());
                if (auto note = rate_mismatch_note(*audio.host, shown, rate)) {
                    text = fmt::format("{}. {}", text, *note);
                }
                return std::unexpected(text);
            }
            // This assignment replaces the note, so it has to come before add_rate_note, which
            // appends to it.
            opened->info.note =
                fmt::format("{}, so it records through the system's mixer", message);
            opened->info = add_rate_note(*audio.host, std::move(opened->info), rate, shown);
            spawned = std::move(*opened);
        }
    }

    InputInfo& info = spawned->info;
    // Asked for 44100 and opened at 48000, the input still counts as a success, and the real rate
    // is added after the notes gathered so far.
    if (info.rate != rate) {
        info.note =
            append_note(info.note, fmt::format("{} can't record at {}; recording at {}",
                                               info.device, rate_khz(rate), rate_khz(info.rate)));
    }
    // info refers into spawned, and moving the handle out leaves it intact, as it is a separate
    // member.
    return Recorder(std::move(spawned->handle), info, std::move(shared), bits);
}

InputOpener make_input_opener() {
    // The audio system is looked up when the opener is called, not when it is made.
    return [](const std::optional<std::string>& device, std::uint32_t rate, std::uint16_t bits) {
        return open_input(system_audio(), device, rate, bits);
    };
}

}  // namespace sondrel
