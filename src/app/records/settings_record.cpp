#include "app/records/settings_record.hpp"

#include <array>

#include "app/records/argument_record.hpp"

namespace sondrel {
namespace {

constexpr std::array<std::string_view, 15> kDefaultsFields = {
    "output_dir",   "output_template", "format",           "normalize",      "true_peak",
    "to_24_bit",    "cache_ttl_hours", "snap_window_secs", "min_confidence", "cut_lead_secs",
    "input_device", "record_rate",     "record_bits",      "record_dir",     "record_rates"};
// The fourteen texts are required, the rates are not.
constexpr ArgShape kDefaultsShape{"struct Defaults", "struct Defaults with 15 elements",
                                  kDefaultsFields, (1U << 14) - 1};

constexpr std::array<std::string_view, 20> kSettingsFields = {
    "discogs_token", "token_set",       "token_hint",       "token_from_env", "clear_token",
    "output_dir",    "output_template", "format",           "normalize",      "true_peak",
    "to_24_bit",     "cache_ttl_hours", "snap_window_secs", "min_confidence", "cut_lead_secs",
    "input_device",  "record_rate",     "record_bits",      "record_dir",     "defaults"};
// discogs_token, output_dir, output_template, format and cache_ttl_hours to cut_lead_secs.
constexpr std::uint32_t kSettingsRequired = (1U << 0) | (1U << 5) | (1U << 6) | (1U << 7) |
                                            (1U << 11) | (1U << 12) | (1U << 13) | (1U << 14);
constexpr ArgShape kSettingsShape{"struct Settings", "struct Settings with 20 elements",
                                  kSettingsFields, kSettingsRequired};

OrderedJson defaults_json(const Defaults& d) {
    OrderedJson out = OrderedJson::object();
    const auto texts = setting_texts(d);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out[std::string(kDefaultsFields[i])] = *texts[i];
    }
    out["record_rates"] = d.record_rates;
    return out;
}

}  // namespace

std::expected<Defaults, std::string> decode_defaults(std::string_view value_json) {
    Defaults defaults;
    const auto texts = setting_texts(defaults);
    auto read = read_argument_record(value_json, kDefaultsShape,
                                     [&](std::size_t i, std::string_view v) -> ArgResult {
                                         if (i < texts.size()) return read_text_field(v, *texts[i]);
                                         return read_u32_list_field(v, defaults.record_rates);
                                     });
    if (!read) return std::unexpected(std::move(read).error());
    return defaults;
}

std::expected<Settings, std::string> decode_settings(std::string_view value_json) {
    Settings settings;
    const auto texts = setting_texts(settings);
    auto read = read_argument_record(
        value_json, kSettingsShape, [&](std::size_t i, std::string_view v) -> ArgResult {
            switch (i) {
                case 0:
                    return read_text_field(v, settings.discogs_token);
                case 1:
                    return read_bool_field(v, settings.token_set);
                case 2:
                    return read_text_field(v, settings.token_hint);
                case 3:
                    return read_bool_field(v, settings.token_from_env);
                case 4:
                    return read_bool_field(v, settings.clear_token);
                case 19: {
                    auto defaults = decode_defaults(v);
                    if (!defaults) return std::unexpected(std::move(defaults).error());
                    settings.defaults = std::move(*defaults);
                    return {};
                }
                default:
                    return read_text_field(v, *texts[i - 5]);
            }
        });
    if (!read) return std::unexpected(std::move(read).error());
    return settings;
}

std::expected<Settings, std::string> decode_settings_arg(std::string_view command,
                                                         std::string_view key,
                                                         std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto settings = decode_settings(*value);
    if (!settings) return std::unexpected(invalid_args_text(key, command, settings.error()));
    return settings;
}

OrderedJson settings_json(const Settings& s) {
    OrderedJson out = OrderedJson::object();
    out["discogs_token"] = s.discogs_token;
    out["token_set"] = s.token_set;
    out["token_hint"] = s.token_hint;
    out["token_from_env"] = s.token_from_env;
    out["clear_token"] = s.clear_token;
    const auto texts = setting_texts(s);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out[std::string(kSettingsFields[i + 5])] = *texts[i];
    }
    out["defaults"] = defaults_json(s.defaults);
    return out;
}

std::string settings_reply(const Settings& settings) {
    return compact_json(settings_json(settings));
}

}  // namespace sondrel
