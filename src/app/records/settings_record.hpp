#pragma once
// The settings form the page edits: every setting as text (empty: unset), four fields about the
// Discogs token, which itself never goes out, and the texts that explain blank fields.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sondrel {

// The fourteen settings keys as text, in the order of the config keys.
struct SettingTexts {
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
    bool operator==(const SettingTexts&) const = default;
};

// What applies to each blank field; the placeholders of the form.
struct Defaults : SettingTexts {
    std::vector<std::uint32_t> record_rates;
    bool operator==(const Defaults&) const = default;
};

struct Settings : SettingTexts {
    std::string discogs_token;  // always empty going out; a new token coming in
    bool token_set = false;
    std::string token_hint;
    bool token_from_env = false;
    bool clear_token = false;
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

std::string settings_reply(const Settings& settings);

}  // namespace sondrel
