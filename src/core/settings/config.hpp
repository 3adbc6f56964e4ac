#pragma once
// The settings record. Nothing in it holds a default: an unset key stays unset and is left out of
// the file, and every reader of a key applies its own default (config_keys.hpp lists them).
// Texts are UTF-8.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/config_error.hpp"
#include "core/settings/config_keys.hpp"

namespace sondrel {

enum class OutputFormat { Wav, Flac };

inline constexpr OutputFormat kDefaultFormat = OutputFormat::Flac;

// "wav" or "flac".
std::string_view output_format_text(OutputFormat format);

struct Config {
    std::optional<std::string> discogs_token;
    std::optional<std::string> output_template;
    std::optional<std::filesystem::path> output_dir;
    std::optional<OutputFormat> format;
    std::optional<bool> normalize;
    std::optional<bool> true_peak;
    std::optional<bool> to_24_bit;
    std::optional<std::uint64_t> cache_ttl_hours;
    std::optional<double> snap_window_secs;
    std::optional<double> min_confidence;
    std::optional<double> cut_lead_secs;
    std::optional<std::string> input_device;
    std::optional<std::uint32_t> record_rate;
    std::optional<std::uint16_t> record_bits;
    std::optional<std::filesystem::path> record_dir;

    bool operator==(const Config&) const = default;

    // Reads the settings file. A missing file gives a Config with every key unset; a file that
    // cannot be read (or is not UTF-8) is Access; bad TOML, a wrong value type or a refused value
    // of the five checked keys is Invalid.
    static std::expected<Config, ConfigError> parse(const std::filesystem::path& file);

    // Replaces the settings file (owner-only mode) through a synced temporary file and a rename;
    // whatever fails, the previous file stays whole.
    std::expected<void, ConfigError> save(const std::filesystem::path& file) const;

    // One key by its exact text. get gives none for an unset key; set trims the value, checks it
    // by the key's rule and leaves the record unchanged when it refuses; unset never fails for a
    // known key.
    std::expected<std::optional<std::string>, ConfigError> get(std::string_view key) const;
    std::expected<void, ConfigError> set(std::string_view key, std::string_view value);
    std::expected<void, ConfigError> unset(std::string_view key);

    // Makes `key` hold what it holds in `from`: the same value, or unset.
    void take(ConfigKey key, const Config& from);

    // record-dir, else output-dir (each when set and not empty), else the fallback.
    std::optional<std::filesystem::path> record_folder(
        const std::optional<std::filesystem::path>& fallback) const;

    // The stored input device, unchanged, when its trimmed form is not empty.
    std::optional<std::string> input_device_name() const;
};

// A cached Discogs answer may be at most this old: the stored value capped, 6 when unset.
std::uint64_t effective_cache_ttl_hours(const Config& config);

}  // namespace sondrel
