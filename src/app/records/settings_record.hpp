#pragma once
// The settings form the page edits: every setting as text (empty: unset), four fields about the
// Discogs token, which itself never goes out, and the texts that explain blank fields.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/json_reply.hpp"

namespace sondrel {

// What applies to each blank field; the placeholders of the form.
struct Defaults {
    std::string output_dir;
    std::string output_template;
    std::string format;
    std::string normalize;
    std::string true_peak;
    std::string to_24_bit;
    std::string cache_ttl_hours;
    std::string snap_window_secs;
    std::string min_confidence;
    std::string cut_lead_secs;
    std::string input_device;
    std::string record_rate;
    std::string record_bits;
    std::string record_dir;
    std::vector<std::uint32_t> record_rates;
    bool operator==(const Defaults&) const = default;
};

struct Settings {
    std::string discogs_token;  // always empty going out; a new token coming in
    bool token_set = false;
    std::string token_hint;
    bool token_from_env = false;
    bool clear_token = false;
    std::string output_dir;
    std::string output_template;
    std::string format;
    std::string normalize;
    std::string true_peak;
    std::string to_24_bit;
    std::string cache_ttl_hours;
    std::string snap_window_secs;
    std::string min_confidence;
    std::string cut_lead_secs;
    std::string input_device;
    std::string record_rate;
    std::string record_bits;
    std::string record_dir;
    Defaults defaults;
    bool operator==(const Settings&) const = default;
};

// The fourteen setting texts of a Settings or of its Defaults, in field order, which is the order
// of the config keys; const or not as the record is.
template <class Record>
auto setting_texts(Record& r) {
    return std::array{&r.output_dir,      &r.output_template,  &r.format,
                      &r.normalize,       &r.true_peak,        &r.to_24_bit,
                      &r.cache_ttl_hours, &r.snap_window_secs, &r.min_confidence,
                      &r.cut_lead_secs,   &r.input_device,     &r.record_rate,
                      &r.record_bits,     &r.record_dir};
}

// The record from the JSON text of its value; the detail text on failure.
std::expected<Settings, std::string> decode_settings(std::string_view value_json);
std::expected<Defaults, std::string> decode_defaults(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
std::expected<Settings, std::string> decode_settings_arg(std::string_view command,
                                                         std::string_view key,
                                                         std::string_view args_json);

OrderedJson settings_json(const Settings& settings);
std::string settings_reply(const Settings& settings);

}  // namespace sondrel
