/*
 * Turns a Config into TOML text and back, and moves that text from and to disk. Reading passes the
 * bytes through the UTF-8 check, a text check, the TOML parser, the reader for each key and last
 * the range checks, and the first failure ends it. Writing sends each set key through a formatter
 * whose output the readers accept. Failures in the text are plain strings until
 * parse_config_bytes, which knows the path, wraps them in a ConfigError. Keys are found by index,
 * so CONFIG_KEYS and the ConfigKey enumerators must stay in the same order.
 */
#include "core/settings/config_file.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/settings/config_values.hpp"
#include "core/settings/settings_text_check.hpp"
#include "core/util/assert.hpp"
#include "core/util/text.hpp"
#include "core/util/try.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace {

// The file holds the Discogs token: only its owner may read it.
constexpr mode_t kSettingsFileMode = 0600;

// ---- writing ----

std::string toml_string(std::string_view text) {
    // TOML must be UTF-8 and the reading side refuses a whole file over one bad sequence, so such
    // a text must not get into it.
    SONDREL_ASSERT(is_valid_utf8(text), "config always serializes");
    std::string out = "\"";
    // Works on bytes, not characters: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above, match no case and are copied unchanged.
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                else
                    out += c;
        }
    }
    out += '"';
    return out;
}

std::string toml_float(double value) {
    // Both special values leave early, because "nan" and "inf" hold neither a point nor an "e" and
    // would get ".0" appended below.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest text that reads back as the same value. Very small or large values take an
    // exponent: written out in full they would pass the length the TOML reader takes for a number.
    std::string text = fmt::format("{}", value);
    // A TOML float needs a point or an exponent; whole values come without either.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    // Thus 10.0 is written as "10.0" and stays a float, while "0.3" and "1e+30" pass as they are.
    return text;
}

// TOML integers are signed 64-bit here, so the upper half of the unsigned range cannot be written.
// Of the three integer keys only cache-ttl-hours has a type wide enough to reach it.
std::string toml_integer(std::uint64_t value) {
    SONDREL_ASSERT(value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
                   "config always serializes");
    return std::to_string(value);
}

// ---- reading ----

std::string_view type_name(const toml::node& node) {
    // The phrases carry their article because wrong_type puts them straight after "found".
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a float";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

// The position is where the value begins, not its key.
std::string located(const toml::node& node, std::string_view message) {
    const auto& begin = node.source().begin;
    return fmt::format("{} (line {}, column {})", message, begin.line, begin.column);
}

std::string wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
    return located(node, fmt::format("{}: expected {}, found {}", key, expected, type_name(node)));
}

using Read = std::expected<void, std::string>;

// as_string gives null for a node of another type, and nothing is converted. The field is assigned
// only on success, and the text is kept with its blanks, even when empty.
Read read_text(std::string_view key, const toml::node& node, std::optional<std::string>& field) {
    const auto* value = node.as_string();
    if (!value) return std::unexpected(wrong_type(key, node, "a string"));
    field = value->get();
    return {};
}

// Takes the path as written: it is neither made absolute nor looked up, so a folder that no longer
// exists does not stop the file from loading.
Read read_path(std::string_view key, const toml::node& node,
               std::optional<std::filesystem::path>& field) {
    const auto* value = node.as_string();
    if (!value) return std::unexpected(wrong_type(key, node, "a string"));
    field = std::filesystem::path(value->get());
    return {};
}

// Accepts only the TOML words true and false. The on/yes spellings of parse_on_off are not
// booleans in TOML and are refused.
Read read_bool(std::string_view key, const toml::node& node, std::optional<bool>& field) {
    const auto* value = node.as_boolean();
    if (!value) return std::unexpected(wrong_type(key, node, "a boolean"));
    field = value->get();
    return {};
}

// The match is exact, so "WAV" is refused. A string with other content and a value that is no
// string get different messages, the second naming the type found.
Read read_format(std::string_view key, const toml::node& node, std::optional<OutputFormat>& field) {
    const auto* value = node.as_string();
    if (value && value->get() == "wav") {
        field = OutputFormat::Wav;
    } else if (value && value->get() == "flac") {
        field = OutputFormat::Flac;
    } else if (value) {
        return std::unexpected(located(node, fmt::format("{}: expected \"wav\" or \"flac\"", key)));
    } else {
        return std::unexpected(wrong_type(key, node, "\"wav\" or \"flac\""));
    }
    return {};
}

// Serves the 64-, 32- and 16-bit keys; T comes from the field and sets the upper limit.
template <typename T>
Read read_unsigned(std::string_view key, const toml::node& node, std::optional<T>& field) {
    const auto* value = node.as_integer();
    if (!value) return std::unexpected(wrong_type(key, node, "a whole number"));
    std::int64_t number = value->get();
    // The sign is tested first, since -1 cast to unsigned would become a huge number. Without the
    // upper test, record-bits = 70000 would be cut to 4464; instead it is refused as out of range
    // (0 to 65535). For a 64-bit field the upper test cannot fail.
    if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max())
        return std::unexpected(located(node, fmt::format("{}: {} is out of range (0 to {})", key,
                                                         number, std::numeric_limits<T>::max())));
    field = static_cast<T>(number);
    return {};
}

// A whole number is accepted too, so a hand-written `snap-window-secs = 10` works. nan and inf are
// valid TOML floats and pass here; the range checks refuse them later.
Read read_float(std::string_view key, const toml::node& node, std::optional<double>& field) {
    if (const auto* value = node.as_floating_point())
        field = value->get();
    else if (const auto* whole = node.as_integer())
        field = static_cast<double>(whole->get());
    else
        return std::unexpected(wrong_type(key, node, "a number"));
    return {};
}

// Ties each key to its field and so to its type. A new key needs a case here and a line in
// serialize_config, or it would be ignored on reading or lost on saving.
Read read_key(ConfigKey key, const toml::node& node, Config& config) {
    std::string_view name = config_key_text(key);
    switch (key) {
        case ConfigKey::DiscogsToken:
            return read_text(name, node, config.discogs_token);
        case ConfigKey::OutputTemplate:
            return read_text(name, node, config.output_template);
        case ConfigKey::OutputDir:
            return read_path(name, node, config.output_dir);
        case ConfigKey::Format:
            return read_format(name, node, config.format);
        case ConfigKey::Normalize:
            return read_bool(name, node, config.normalize);
        case ConfigKey::TruePeak:
            return read_bool(name, node, config.true_peak);
        case ConfigKey::To24Bit:
            return read_bool(name, node, config.to_24_bit);
        case ConfigKey::CacheTtlHours:
            return read_unsigned(name, node, config.cache_ttl_hours);
        case ConfigKey::SnapWindowSecs:
            return read_float(name, node, config.snap_window_secs);
        case ConfigKey::MinConfidence:
            return read_float(name, node, config.min_confidence);
        case ConfigKey::CutLeadSecs:
            return read_float(name, node, config.cut_lead_secs);
        case ConfigKey::InputDevice:
            return read_text(name, node, config.input_device);
        case ConfigKey::RecordRate:
            return read_unsigned(name, node, config.record_rate);
        case ConfigKey::RecordBits:
            return read_unsigned(name, node, config.record_bits);
        case ConfigKey::RecordDir:
            return read_path(name, node, config.record_dir);
    }
    return {};
}

// The first of the five checked keys that is out of its range, as "key: message".
std::optional<std::string> first_refused_value(const Config& config) {
    // Generic because the checks return expected types with different values; only success and the
    // error text matter here.
    auto refused = [](std::string_view key, const auto& checked) -> std::optional<std::string> {
        if (checked) return std::nullopt;
        return fmt::format("{}: {}", key, checked.error());
    };
    // Unset keys are skipped, and once a fault is found no further check runs. The message has no
    // line number because the Config no longer knows where its values stood: record-bits = 20
    // gives "record-bits: 20-bit isn't offered; use 16 or 24".
    std::optional<std::string> fault;
    if (config.snap_window_secs)
        fault = refused("snap-window-secs", check_snap_window_secs(*config.snap_window_secs));
    if (!fault && config.min_confidence)
        fault = refused("min-confidence", check_min_confidence(*config.min_confidence));
    if (!fault && config.cut_lead_secs)
        fault = refused("cut-lead-secs", check_cut_lead_secs(*config.cut_lead_secs));
    if (!fault && config.record_rate)
        fault = refused("record-rate", check_record_rate(*config.record_rate));
    if (!fault && config.record_bits)
        fault = refused("record-bits", check_record_bits(*config.record_bits));
    return fault;
}

}  // namespace

// The keys consist of letters, digits and hyphens, which TOML takes without quotes, so a line
// reads `format = "flac"`. A text that is set but empty is written as "", which keeps it distinct
// from an unset key when the file is read back.
std::string serialize_config(const Config& c) {
    std::string out;
    auto line = [&out](ConfigKey key, const std::string& value) {
        out += config_key_text(key);
        out += " = ";
        out += value;
        out += '\n';
    };
    // native() gives the path's own bytes on Linux, so a folder name that is not UTF-8 reaches the
    // assertion in toml_string.
    auto text = [](const std::filesystem::path& path) { return toml_string(path.native()); };
    auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };

    if (c.discogs_token) line(ConfigKey::DiscogsToken, toml_string(*c.discogs_token));
    if (c.output_template) line(ConfigKey::OutputTemplate, toml_string(*c.output_template));
    if (c.output_dir) line(ConfigKey::OutputDir, text(*c.output_dir));
    if (c.format) line(ConfigKey::Format, toml_string(output_format_text(*c.format)));
    if (c.normalize) line(ConfigKey::Normalize, boolean(*c.normalize));
    if (c.true_peak) line(ConfigKey::TruePeak, boolean(*c.true_peak));
    if (c.to_24_bit) line(ConfigKey::To24Bit, boolean(*c.to_24_bit));
    if (c.cache_ttl_hours) line(ConfigKey::CacheTtlHours, toml_integer(*c.cache_ttl_hours));
    if (c.snap_window_secs) line(ConfigKey::SnapWindowSecs, toml_float(*c.snap_window_secs));
    if (c.min_confidence) line(ConfigKey::MinConfidence, toml_float(*c.min_confidence));
    if (c.cut_lead_secs) line(ConfigKey::CutLeadSecs, toml_float(*c.cut_lead_secs));
    if (c.input_device) line(ConfigKey::InputDevice, toml_string(*c.input_device));
    if (c.record_rate) line(ConfigKey::RecordRate, toml_integer(*c.record_rate));
    if (c.record_bits) line(ConfigKey::RecordBits, toml_integer(*c.record_bits));
    if (c.record_dir) line(ConfigKey::RecordDir, text(*c.record_dir));
    return out;
}

std::expected<Config, std::string> deserialize_config(std::string_view toml_text) {
    // Must come before toml::parse, as it holds back text the parser must not see.
    if (auto fault = unsafe_settings_text(toml_text)) return std::unexpected(std::move(*fault));
    toml::table table;
    // toml++ reports bad syntax by throwing; it is caught here so that callers deal only with the
    // expected result.
    try {
        table = toml::parse(toml_text);
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return std::unexpected(
            fmt::format("{} (line {}, column {})", error.description(), begin.line, begin.column));
    }
    Config config;
    // Walks the known keys rather than the table, which is why unknown keys pass unnoticed. With
    // several bad values the one reported is the first in key order, not the first in the file.
    for (std::size_t i = 0; i < CONFIG_KEYS.size(); ++i) {
        const toml::node* node = table.get(CONFIG_KEYS[i]);
        if (node == nullptr) continue;
        SONDREL_TRY_VOID(read_key(static_cast<ConfigKey>(i), *node, config));
    }
    return config;
}

std::expected<Config, ConfigError> Config::parse(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes) {
        // Only absence counts as empty settings. If a permission error did too, a later save could
        // replace settings that were never read.
        if (bytes.error() == std::errc::no_such_file_or_directory) return Config{};
        return std::unexpected(ConfigError::access(file, bytes.error()));
    }
    return parse_config_bytes(*bytes, file);
}

std::expected<Config, ConfigError> parse_config_bytes(std::string_view bytes,
                                                      const std::filesystem::path& file) {
    // No system call failed here, so an error code is made up to give Access a reason to show.
    if (!is_valid_utf8(bytes))
        return std::unexpected(
            ConfigError::access(file, std::make_error_code(std::errc::illegal_byte_sequence)));

    auto config = deserialize_config(bytes);
    if (!config) return std::unexpected(ConfigError::invalid(file, std::move(config).error()));
    // Range faults are looked for only once all keys have been read: `min-confidence = 1.5` is
    // good TOML of the right type and gets as far as this.
    if (auto fault = first_refused_value(*config))
        return std::unexpected(ConfigError::invalid(file, std::move(*fault)));
    return std::move(*config);
}

std::expected<void, ConfigError> Config::save(const std::filesystem::path& file) const {
    std::error_code error;
    // A bare file name has no parent folder to create. Folders that already exist are no error.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(ConfigError::access(file, error));
    }
    // The whole text is built in memory before the settings file is touched.
    const std::string text = serialize_config(*this);

    std::filesystem::path temporary = file;
    // config.toml becomes config.toml.tmp in the same folder, because a rename is atomic only
    // within one file system.
    temporary.replace_extension("toml.tmp");
    if (auto replaced = replace_file(file, text, kSettingsFileMode, temporary, TempName::Fixed);
        !replaced)
        return std::unexpected(ConfigError::access(file, replaced.error()));
    return {};
}

}  // namespace sondrel
