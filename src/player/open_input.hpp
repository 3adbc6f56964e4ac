#pragma once
// Opening the recording input: the configured device (or the default input), in exclusive mode
// when it can be taken directly, otherwise through the shared mixer; the chosen rate and
// configuration, and the notes and advice the opened input reports.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/device.hpp"
#include "player/exclusive.hpp"
#include "player/recorder.hpp"

namespace sondrel {

// The host streams are built on and the backend exclusive capture goes through (none: never
// exclusive).
struct AudioSystem {
    std::shared_ptr<AudioHost> host;
    std::shared_ptr<ExclusiveBackend> exclusive;
};

// ALSA with direct "hw:" capture; built once per process.
const AudioSystem& system_audio();

inline constexpr const char* kSharedAdvice =
    "For a bit-exact recording, set this input's level to 100 and turn off any effects on it, and "
    "set the sound server's rate to the rate you record at (or pick the input's hw: device in "
    "Settings).";

// The app's opener: (configured device or none, rate, bits 16 or 24) -> running input.
using InputOpener = std::function<std::expected<Recorder, std::string>(
    const std::optional<std::string>& device, std::uint32_t rate, std::uint16_t bits)>;
InputOpener make_input_opener();

std::expected<Recorder, std::string> open_input(const AudioSystem& audio,
                                                const std::optional<std::string>& name,
                                                std::uint32_t rate, std::uint16_t bits);

// With a name: the first input whose label, else whose display name, equals it; without: the
// default input.
std::expected<DevicePtr, std::string> find_input_device(AudioHost& host,
                                                        const std::optional<std::string>& name);
std::optional<std::string> device_endpoint_id(const AudioDevice& device);
// "{host}:{id}" when the device has an id, else its display name.
std::string device_label(const AudioHost& host, const AudioDevice& device);
std::string display_name(const AudioDevice& device);

std::vector<ConfigRange> usable_configs(const std::vector<ConfigRange>& ranges);
std::vector<std::uint32_t> offered_rates(const std::vector<ConfigRange>& ranges);
std::optional<ConfigRange> pick_input_config(const std::vector<ConfigRange>& ranges,
                                             std::uint32_t rate, std::uint16_t bits);
std::optional<SupportedConfig> default_config_fallback(
    const std::optional<SupportedConfig>& fallback, const SupportedConfig& tried);
InputInfo shared_input_info(const std::string& name, const SupportedConfig& config);

std::vector<std::pair<std::string, std::uint32_t>> output_device_rates(AudioHost& host);
std::optional<std::string> rate_mismatch_note(AudioHost& host, const std::string& input_name,
                                              std::uint32_t requested);
InputInfo add_rate_note(AudioHost& host, InputInfo info, std::uint32_t requested,
                        const std::string& input_name);

std::expected<SpawnedInput, std::string> spawn_shared_input(std::shared_ptr<AudioHost> host,
                                                            const std::optional<std::string>& name,
                                                            std::uint32_t rate, std::uint16_t bits,
                                                            std::shared_ptr<RecorderShared> shared);

}  // namespace sondrel
