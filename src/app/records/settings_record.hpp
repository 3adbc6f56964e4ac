#pragma once
// The settings form the page edits: every setting as text (empty: unset), four fields about the
// Discogs token, which itself never goes out, and the texts that explain blank fields.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/argument_record.hpp"
#include "app/records/page_record.hpp"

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

// Required as the settings form comes back: the switches and the recording keys may be left out.
template <>
struct PageRecord<SettingTexts> {
    static constexpr std::string_view name = "SettingTexts";
    static constexpr auto fields = std::tuple{
        required("output_dir", &SettingTexts::output_dir),
        required("output_template", &SettingTexts::output_template),
        required("format", &SettingTexts::format),
        field("normalize", &SettingTexts::normalize),
        field("true_peak", &SettingTexts::true_peak),
        field("to_24_bit", &SettingTexts::to_24_bit),
        required("cache_ttl_hours", &SettingTexts::cache_ttl_hours),
        required("snap_window_secs", &SettingTexts::snap_window_secs),
        required("min_confidence", &SettingTexts::min_confidence),
        required("cut_lead_secs", &SettingTexts::cut_lead_secs),
        field("input_device", &SettingTexts::input_device),
        field("record_rate", &SettingTexts::record_rate),
        field("record_bits", &SettingTexts::record_bits),
        field("record_dir", &SettingTexts::record_dir),
    };
};

// What applies to each blank field; the placeholders of the form.
struct Defaults : SettingTexts {
    std::vector<std::uint32_t> record_rates;
    bool operator==(const Defaults&) const = default;
};

// Every text required, the rates not.
template <>
struct PageRecord<Defaults> {
    static constexpr std::string_view name = "Defaults";
    static constexpr auto fields =
        std::tuple_cat(all_required(PageRecord<SettingTexts>::fields),
                       std::tuple{field("record_rates", &Defaults::record_rates)});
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

template <>
struct PageRecord<Settings> {
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields = std::tuple_cat(
        std::tuple{
            required("discogs_token", &Settings::discogs_token),
            field("token_set", &Settings::token_set),
            field("token_hint", &Settings::token_hint),
            field("token_from_env", &Settings::token_from_env),
            field("clear_token", &Settings::clear_token),
        },
        PageRecord<SettingTexts>::fields, std::tuple{field("defaults", &Settings::defaults)});
};

// The fourteen texts in field order, which is the order of the config keys; const or not as the
// record is.
template <class Record>
auto setting_texts(Record& record) {
    return std::apply([&](const auto&... field) { return std::array{&(record.*field.member)...}; },
                      PageRecord<SettingTexts>::fields);
}

// The record from the JSON text of its value; the detail text on failure.
inline std::expected<Settings, std::string> decode_settings(std::string_view value_json) {
    return decode_record<Settings>(value_json);
}
inline std::expected<Defaults, std::string> decode_defaults(std::string_view value_json) {
    return decode_record<Defaults>(value_json);
}

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
inline std::expected<Settings, std::string> decode_settings_arg(std::string_view command,
                                                                std::string_view key,
                                                                std::string_view args_json) {
    return decode_record_arg<Settings>(command, key, args_json);
}

std::string settings_reply(const Settings& settings);

}  // namespace sondrel
