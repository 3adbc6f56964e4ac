/*
 * Builds the settings form from a Config and writes an edited form back. Both directions walk
 * kFormKeys and setting_texts side by side, so a key and its text are matched by position alone,
 * while the Discogs token is handled apart because the form carries a hint of it instead of its
 * value. A save tries the whole form on a copy, reads the file again, carries the changed keys
 * over, updates the settings in memory, writes the file and last moves the on-file baseline.
 */
#include "app/records/settings_view.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

#include "app/records/desktop_wording.hpp"
#include "core/settings/config_keys.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kHidden = "****";
constexpr std::size_t kHintShownChars = 4;
// A token must have at least 9 code points before 4 of them are shown, so 5 or more stay hidden.
constexpr std::size_t kHintHiddenUpTo = 8;

// The fourteen keys of the form, in the order they are shown and applied.
constexpr std::array<ConfigKey, 14> kFormKeys = {
    ConfigKey::OutputDir,     ConfigKey::OutputTemplate, ConfigKey::Format,
    ConfigKey::Normalize,     ConfigKey::TruePeak,       ConfigKey::To24Bit,
    ConfigKey::CacheTtlHours, ConfigKey::SnapWindowSecs, ConfigKey::MinConfidence,
    ConfigKey::CutLeadSecs,   ConfigKey::InputDevice,    ConfigKey::RecordRate,
    ConfigKey::RecordBits,    ConfigKey::RecordDir};

// UTF-8 continuation bytes have the bit form 10xxxxxx. Counting the bytes that fail this test
// counts code points.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The template, snap window, confidence and cut lead follow `config` where it has a value and fall
// back to the built-in constant. Normalize, true peak and 24-bit are fixed texts.
Defaults defaults_of(const Config& config, const Environment& environment) {
    Defaults d;
    d.output_dir = "next to the recording";
    d.output_template = config.output_template.value_or(std::string(kDefaultOutputTemplate));
    d.format = config.format == OutputFormat::Wav ? "wav" : "flac";
    d.normalize = "off";
    d.true_peak = "off";
    d.to_24_bit = "off";
    d.cache_ttl_hours = std::to_string(effective_cache_ttl_hours(config));
    d.snap_window_secs = float_text(config.snap_window_secs.value_or(kDefaultSnapWindowSecs));
    d.min_confidence = float_text(config.min_confidence.value_or(kDefaultMinConfidence));
    d.cut_lead_secs = float_text(config.cut_lead_secs.value_or(kDefaultCutLeadSecs));
    d.input_device = "the system default";
    d.record_rate = std::to_string(kDefaultRecordRate);
    d.record_bits = std::to_string(kDefaultRecordBits);
    // The folder a blank record-dir means, so never the current record-dir itself.
    Config without_record_dir = config;
    without_record_dir.record_dir.reset();
    const auto folder = without_record_dir.record_folder(default_record_folder(environment));
    d.record_dir = folder ? display_path(*folder) : "none: choose one";
    d.record_rates.assign(RECORD_RATES.begin(), RECORD_RATES.end());
    return d;
}

// The keys whose form text, trimmed, differs from the text `before` gives them, and the token when
// one is typed or its removal asked for: the form shows no token, so it changes it only so.
std::vector<ConfigKey> changed_keys(const Config& before, const Settings& form) {
    std::vector<ConfigKey> changed;
    if (form.clear_token || !trim_unicode(form.discogs_token).empty())
        changed.push_back(ConfigKey::DiscogsToken);
    // texts[i] belongs to kFormKeys[i]. Both lists hold plain strings or keys, so a different
    // order in one would compile and pair values with the wrong settings.
    const auto texts = setting_texts(form);
    for (std::size_t i = 0; i < kFormKeys.size(); ++i) {
        auto shown = config_value_text(before, config_key_text(kFormKeys[i]));
        SONDREL_ASSERT(shown.has_value(), "the settings form names only known keys");
        // Trimming both sides keeps stray spaces from counting as an edit: "48000 " equals
        // "48000". An unset key reads as empty text, so a blank field over it is no change either.
        if (trim_unicode(*texts[i]) != trim_unicode(*shown)) changed.push_back(kFormKeys[i]);
    }
    return changed;
}

}  // namespace

std::string token_hint(std::string_view token) {
    if (token.empty()) return {};
    std::size_t chars = 0;
    for (char byte : token) chars += is_continuation(byte) ? 0 : 1;
    if (chars <= kHintHiddenUpTo) return std::string(kHidden);
    // Walk back over four code points, continuation bytes included.
    std::size_t start = token.size();
    // The loop stops on the lead byte of the fourth code point from the end. "abcdefghé" has 9
    // code points in 10 bytes; the walk takes both bytes of "é", then h, g and f, giving
    // "****fghé".
    for (std::size_t seen = 0; seen < kHintShownChars && start > 0;) {
        --start;
        if (!is_continuation(token[start])) ++seen;
    }
    return std::string(kHidden) + std::string(token.substr(start));
}

std::expected<std::string, std::string> config_value_text(const Config& config,
                                                          std::string_view key) {
    auto value = config.get(key);
    if (!value) return std::unexpected(config_error_display(value.error()));
    // Two layers come back from get: the outer one fails for an unknown key, the inner one is
    // empty for a known key that is unset.
    return value->value_or(std::string());
}

Settings settings_view(const Config& config, const Environment& environment) {
    Settings view;
    auto token = config_value_text(config, config_key_text(ConfigKey::DiscogsToken));
    SONDREL_ASSERT(token.has_value(), "the settings form names only known keys");
    view.token_set = !token->empty();
    view.token_hint = token_hint(*token);
    // Asks the environment alone, so this can be true together with token_set.
    view.token_from_env = effective_discogs_token(environment).has_value();
    const auto texts = setting_texts(view);
    for (std::size_t i = 0; i < kFormKeys.size(); ++i) {
        auto text = config_value_text(config, config_key_text(kFormKeys[i]));
        SONDREL_ASSERT(text.has_value(), "the settings form names only known keys");
        *texts[i] = std::move(*text);
    }
    view.defaults = defaults_of(config, environment);
    view.discogs_token.clear();
    view.clear_token = false;
    return view;
}

Settings settings_view(const Config& config) {
    return settings_view(config, process_environment());
}

std::expected<void, std::string> apply_settings_view(Config& config, const Settings& settings) {
    // Edits go to a copy, so a refusal at a late field cannot leave the earlier ones applied.
    Config edited = config;
    const auto texts = setting_texts(settings);
    for (std::size_t i = 0; i < kFormKeys.size(); ++i) {
        const std::string_view key = config_key_text(kFormKeys[i]);
        const std::string_view value = trim_unicode(*texts[i]);
        if (value.empty()) {
            if (auto cleared = edited.unset(key); !cleared)
                return std::unexpected(config_error_display(cleared.error()));
            continue;
        }
        if (auto stored = edited.set(key, value); !stored)
            return std::unexpected(
                fmt::format("{}: {}", key, config_error_display(stored.error())));
    }
    const std::string_view token_key = config_key_text(ConfigKey::DiscogsToken);
    // Removal wins over a typed token. A blank token without removal keeps the stored one, unlike
    // the other keys, where blank means unset: the form never shows the token, so blank is its
    // normal state.
    if (settings.clear_token) {
        if (auto cleared = edited.unset(token_key); !cleared)
            return std::unexpected(config_error_display(cleared.error()));
    } else if (const std::string_view token = trim_unicode(settings.discogs_token);
               !token.empty()) {
        if (auto stored = edited.set(token_key, token); !stored)
            return std::unexpected(config_error_display(stored.error()));
    }
    config = std::move(edited);
    return {};
}

std::expected<Settings, std::string> save_settings_form(Config& config, Config& on_file,
                                                        const Settings& settings,
                                                        const std::filesystem::path& file,
                                                        const Environment& environment) {
    Config edited = config;
    // The form is checked in full against the settings in memory before the file is touched, so a
    // refused value ends the save with both Configs unchanged.
    if (auto applied = apply_settings_view(edited, settings); !applied)
        return std::unexpected(desktop_error_text(applied.error()));
    // A file that cannot be read now is not written over: it may hold what another program saved.
    auto current = Config::parse(file);
    if (!current) {
        config = std::move(edited);
        return std::unexpected(desktop_error_text(config_error_display(current.error())));
    }
    // The comparison is with `on_file`, not `config`: after a failed save `config` already holds
    // the new values, and comparing with it would find nothing left to write. If the form turns
    // flac into wav while the file has gained a new record rate, the file's rate stays and the
    // format becomes wav.
    for (ConfigKey key : changed_keys(on_file, settings)) current->take(key, edited);
    // Assigned before the write, so the merged settings are in force even when saving fails.
    config = *current;
    if (auto saved = config.save(file); !saved)
        return std::unexpected(desktop_error_text(config_error_display(saved.error())));
    // Moved only after a successful write; earlier, unsaved values would pass for written ones and
    // the next save would skip them.
    on_file = config;
    return settings_view(config, environment);
}

}  // namespace sondrel
