#pragma once
// The fifteen settings keys in declaration order (the order of the file and of every key list shown
// to the user), the recording rates on offer, and the values applied to a key that is not set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sondrel {

enum class ConfigKey : std::uint8_t {
    DiscogsToken,
    OutputTemplate,
    OutputDir,
    Format,
    Normalize,
    TruePeak,
    To24Bit,
    CacheTtlHours,
    SnapWindowSecs,
    MinConfidence,
    CutLeadSecs,
    InputDevice,
    RecordRate,
    RecordBits,
    RecordDir,
};

inline constexpr std::array<std::string_view, 15> CONFIG_KEYS = {
    "discogs-token", "output-template", "output-dir",      "format",           "normalize",
    "true-peak",     "to-24-bit",       "cache-ttl-hours", "snap-window-secs", "min-confidence",
    "cut-lead-secs", "input-device",    "record-rate",     "record-bits",      "record-dir",
};

inline constexpr std::array<std::uint32_t, 6> RECORD_RATES = {44100, 48000,  88200,
                                                              96000, 176400, 192000};

// The Discogs API terms limit how old shown data may be; a larger stored value counts as this.
inline constexpr std::uint64_t MAX_CACHE_TTL_HOURS = 6;

// Effective defaults of unset keys. The output folder (next to the first recording), the input
// device (the system's default) and the recording folder (output folder, else Music) depend on the
// caller.
inline constexpr std::string_view kDefaultOutputTemplate =
    "{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}";
inline constexpr std::uint64_t kDefaultCacheTtlHours = 6;
inline constexpr double kDefaultSnapWindowSecs = 10.0;
inline constexpr double kDefaultMinConfidence = 0.3;
inline constexpr double kDefaultCutLeadSecs = 0.0;
inline constexpr std::uint32_t kDefaultRecordRate = 96000;
inline constexpr std::uint16_t kDefaultRecordBits = 24;

inline std::string_view config_key_text(ConfigKey key) {
    return CONFIG_KEYS[static_cast<std::size_t>(key)];
}

// The key whose text is exactly `text` (same case, no blanks), or none.
inline std::optional<ConfigKey> config_key_index(std::string_view text) {
    for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i)
        if (CONFIG_KEYS[i] == text) return static_cast<ConfigKey>(i);
    return std::nullopt;
}

}  // namespace sondrel
