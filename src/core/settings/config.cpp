/*
 * Reads and writes settings by their text key. A key is first resolved to a ConfigKey, and a
 * switch then picks the member and the rule for it. Setting goes through a UTF-8 check, a trim and
 * a per-key rule that parses, checks and stores, while getting turns the stored value back into
 * text. Each setting is optional, so "not set" stays distinct from any value. Unsetting and
 * copying a single setting share one helper that maps a key to its member. The last functions
 * resolve fallbacks and limits when settings are used.
 */
#include "core/settings/config.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>

#include "core/export/template.hpp"
#include "core/settings/config_values.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

using Rule = std::expected<void, std::string>;

constexpr std::string_view kNotUtf8Value = "the value is not valid UTF-8";

// An optional "+" and one or more ASCII digits, within T's range.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned_text(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is removed here. A lone "+" is then
    // empty and refused, and "++5" fails the digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for T is refused, not wrapped: 70000 gives no value for a 16-bit field.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether an out-of-range decimal text is too small (rather than too large) for a double: the
// position of its first significant digit plus its exponent decides.
bool underflows(std::string_view text) {
    // For "1e-400" there is 1 integer digit, no leading zero and exponent -400, so the sum is -399
    // and the text is too small. For "0.001e400" it is 1 - 3 + 400 = 398, so it is too large. The
    // text must already have been matched in full as a number, since the exponent loop takes every
    // character for a digit.
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::int64_t integer_digits = 0, leading_zeros = 0;
    bool seen_point = false, seen_significant = false;
    for (; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
        if (text[pos] == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) ++integer_digits;
        if (text[pos] != '0') seen_significant = true;
        // Zeros after the point count too, as each one moves the first significant digit a place
        // further down.
        if (!seen_significant) ++leading_zeros;
    }
    std::int64_t exponent = 0;
    if (pos < text.size()) {
        ++pos;
        bool negative = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        // The cap keeps a very long exponent from overflowing while staying far beyond the range
        // of a double.
        for (; pos < text.size(); ++pos)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[pos] - '0'), 1'000'000'000'000);
        if (negative) exponent = -exponent;
    }
    return integer_digits - leading_zeros + exponent < 0;
}

// Decimal floating-point syntax (sign, digits, point, exponent, inf, infinity, nan); finite only.
std::optional<double> parse_finite_number(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        // Without this test "+-5" would pass as -5 once the plus is gone.
        if (!body.empty() && body.front() == '-') return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double value = 0.0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Trailing text such as the "x" in "1.5x" refuses the whole value. This also comes before the
    // range test because underflows needs a fully matched number.
    if (end != body.data() + body.size()) return std::nullopt;
    // std::from_chars reports too small and too large alike and leaves `value` untouched. Too
    // small is accepted as a zero with the text's sign, too large is refused.
    if (error == std::errc::result_out_of_range) {
        if (!underflows(body)) return std::nullopt;
        value = body.front() == '-' ? -0.0 : 0.0;
    } else if (error != std::errc{}) {
        return std::nullopt;
    }
    // "inf" and "nan" parse without an error, so they are turned away here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Shared last step of most rules: the field is assigned only when the check succeeded, and
// otherwise the check's own message is passed on.
template <typename T>
Rule store(std::optional<T>& field, std::expected<T, std::string> checked) {
    if (!checked) return std::unexpected(std::move(checked).error());
    field = std::move(*checked);
    return {};
}

// Text that is no number and a number that `check` turns down give different messages; the first
// quotes the value.
Rule set_float(std::optional<double>& field, std::string_view value,
               std::expected<double, std::string> (*check)(double)) {
    std::optional<double> number = parse_finite_number(value);
    if (!number) return std::unexpected(fmt::format("'{}' is not a number", value));
    return store(field, check(*number));
}

Rule set_non_empty(std::optional<std::string>& field, std::string_view value,
                   std::string_view message) {
    if (value.empty()) return std::unexpected(std::string(message));
    field = std::string(value);
    return {};
}

// Only ASCII letters are lowered, so "FLAC" and "Flac" both match. The error quotes the value in
// its given case.
Rule set_format(std::optional<OutputFormat>& field, std::string_view value) {
    std::string lower(value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "wav") {
        field = OutputFormat::Wav;
    } else if (lower == "flac") {
        field = OutputFormat::Flac;
    } else {
        return std::unexpected(fmt::format("expected flac or wav, got '{}'", value));
    }
    return {};
}

// Non-digits and numbers beyond 32 bits get the list of rates; check_record_rate judges any number
// that parses.
Rule set_record_rate(std::optional<std::uint32_t>& field, std::string_view value) {
    auto rate = parse_unsigned_text<std::uint32_t>(value);
    if (!rate)
        return std::unexpected(fmt::format("expected a rate in Hz, one of {}", rates_text()));
    return store(field, check_record_rate(*rate));
}

Rule set_record_bits(std::optional<std::uint16_t>& field, std::string_view value) {
    auto bits = parse_unsigned_text<std::uint16_t>(value);
    if (!bits) return std::unexpected(std::string("expected 16 or 24"));
    return store(field, check_record_bits(*bits));
}

Rule set_cache_ttl_hours(std::optional<std::uint64_t>& field, std::string_view value) {
    auto hours = parse_unsigned_text<std::uint64_t>(value);
    if (!hours) return std::unexpected(std::string("expected a whole number of hours"));
    // The limit itself is allowed. A larger value is refused here, while effective_cache_ttl_hours
    // lowers it.
    if (*hours > MAX_CACHE_TTL_HOURS)
        return std::unexpected(
            fmt::format("at most {} hours: the Discogs API terms limit how old shown data can be",
                        MAX_CACHE_TTL_HOURS));
    field = *hours;
    return {};
}

// Parsing serves only as the check. The template is kept as text, so it reads back as it was
// entered, apart from the trim.
Rule set_template(std::optional<std::string>& field, std::string_view value) {
    auto parsed = Template::parse(value);
    if (!parsed) return std::unexpected(parsed.error().message());
    field = std::string(value);
    return {};
}

// A folder named by valid text can still lie below one whose name is not (a relative value).
Rule set_folder(std::optional<std::filesystem::path>& field, std::string_view value) {
    auto folder = parse_folder(value);
    // A failed parse skips this test, and store then reports the parser's error.
    if (folder && !is_valid_utf8(folder->native()))
        return std::unexpected(fmt::format("{} is not valid UTF-8", display_path(*folder)));
    return store(field, std::move(folder));
}

// Expects a trimmed, valid UTF-8 value. A new ConfigKey needs a case here, in get_key and in
// with_member: without one, this reports success and stores nothing.
Rule set_key(Config& c, ConfigKey key, std::string_view value) {
    switch (key) {
        case ConfigKey::DiscogsToken:
            return set_non_empty(c.discogs_token, value, "token is empty");
        case ConfigKey::OutputTemplate:
            return set_template(c.output_template, value);
        case ConfigKey::OutputDir:
            return set_folder(c.output_dir, value);
        case ConfigKey::Format:
            return set_format(c.format, value);
        case ConfigKey::Normalize:
            return store(c.normalize, parse_on_off(value));
        case ConfigKey::TruePeak:
            return store(c.true_peak, parse_on_off(value));
        case ConfigKey::To24Bit:
            return store(c.to_24_bit, parse_on_off(value));
        case ConfigKey::CacheTtlHours:
            return set_cache_ttl_hours(c.cache_ttl_hours, value);
        case ConfigKey::SnapWindowSecs:
            return set_float(c.snap_window_secs, value, check_snap_window_secs);
        case ConfigKey::MinConfidence:
            return set_float(c.min_confidence, value, check_min_confidence);
        case ConfigKey::CutLeadSecs:
            return set_float(c.cut_lead_secs, value, check_cut_lead_secs);
        case ConfigKey::InputDevice:
            return set_non_empty(c.input_device, value, "device name is empty");
        case ConfigKey::RecordRate:
            return set_record_rate(c.record_rate, value);
        case ConfigKey::RecordBits:
            return set_record_bits(c.record_bits, value);
        case ConfigKey::RecordDir:
            return set_folder(c.record_dir, value);
    }
    return {};
}

// An unset field gives none; `text` is called only on a real value and may return a string or a
// view.
template <typename T, typename Text>
std::optional<std::string> text_of(const std::optional<T>& field, Text text) {
    if (!field) return std::nullopt;
    return std::string(text(*field));
}

// The text comes from the stored value, not from what was typed: a format set as "FLAC" reads back
// as "flac".
std::optional<std::string> get_key(const Config& c, ConfigKey key) {
    auto same = [](const std::string& text) { return text; };
    auto path = [](const std::filesystem::path& p) { return display_path(p); };
    auto decimal = [](auto number) { return std::to_string(number); };
    auto shortest = [](double number) { return float_text(number); };
    switch (key) {
        case ConfigKey::DiscogsToken:
            return text_of(c.discogs_token, same);
        case ConfigKey::OutputTemplate:
            return text_of(c.output_template, same);
        case ConfigKey::OutputDir:
            return text_of(c.output_dir, path);
        case ConfigKey::Format:
            return text_of(c.format, output_format_text);
        case ConfigKey::Normalize:
            return text_of(c.normalize, on_off_text);
        case ConfigKey::TruePeak:
            return text_of(c.true_peak, on_off_text);
        case ConfigKey::To24Bit:
            return text_of(c.to_24_bit, on_off_text);
        case ConfigKey::CacheTtlHours:
            return text_of(c.cache_ttl_hours, decimal);
        case ConfigKey::SnapWindowSecs:
            return text_of(c.snap_window_secs, shortest);
        case ConfigKey::MinConfidence:
            return text_of(c.min_confidence, shortest);
        case ConfigKey::CutLeadSecs:
            return text_of(c.cut_lead_secs, shortest);
        case ConfigKey::InputDevice:
            return text_of(c.input_device, same);
        case ConfigKey::RecordRate:
            return text_of(c.record_rate, decimal);
        case ConfigKey::RecordBits:
            return text_of(c.record_bits, decimal);
        case ConfigKey::RecordDir:
            return text_of(c.record_dir, path);
    }
    return std::nullopt;
}

// Calls `act` with the pointer to the member that holds `key`.
template <typename Act>
void with_member(ConfigKey key, Act&& act) {
    // The members differ in type, so `act` must be generic, and each case instantiates it for its
    // own pointer type.
    switch (key) {
        case ConfigKey::DiscogsToken:
            return act(&Config::discogs_token);
        case ConfigKey::OutputTemplate:
            return act(&Config::output_template);
        case ConfigKey::OutputDir:
            return act(&Config::output_dir);
        case ConfigKey::Format:
            return act(&Config::format);
        case ConfigKey::Normalize:
            return act(&Config::normalize);
        case ConfigKey::TruePeak:
            return act(&Config::true_peak);
        case ConfigKey::To24Bit:
            return act(&Config::to_24_bit);
        case ConfigKey::CacheTtlHours:
            return act(&Config::cache_ttl_hours);
        case ConfigKey::SnapWindowSecs:
            return act(&Config::snap_window_secs);
        case ConfigKey::MinConfidence:
            return act(&Config::min_confidence);
        case ConfigKey::CutLeadSecs:
            return act(&Config::cut_lead_secs);
        case ConfigKey::InputDevice:
            return act(&Config::input_device);
        case ConfigKey::RecordRate:
            return act(&Config::record_rate);
        case ConfigKey::RecordBits:
            return act(&Config::record_bits);
        case ConfigKey::RecordDir:
            return act(&Config::record_dir);
    }
}

void unset_key(Config& c, ConfigKey key) {
    // Resetting returns the setting to "not set", which differs from storing an empty or default
    // value.
    with_member(key, [&c](auto member) { (c.*member).reset(); });
}

std::expected<ConfigKey, ConfigError> find_key(std::string_view key) {
    if (auto found = config_key_index(key)) return *found;
    return std::unexpected(ConfigError::unknown_key(std::string(key)));
}

}  // namespace

std::string_view output_format_text(OutputFormat format) {
    return format == OutputFormat::Wav ? "wav" : "flac";
}

// An unknown key is an error, while a known key without a value succeeds with none. Callers have
// to test both levels.
std::expected<std::optional<std::string>, ConfigError> Config::get(std::string_view key) const {
    auto found = find_key(key);
    if (!found) return std::unexpected(std::move(found).error());
    return get_key(*this, *found);
}

std::expected<void, ConfigError> Config::set(std::string_view key, std::string_view value) {
    auto found = find_key(key);
    if (!found) return std::unexpected(std::move(found).error());
    // The settings file is UTF-8 and refuses anything else when read, so nothing else gets in.
    if (!is_valid_utf8(value))
        return std::unexpected(
            ConfigError::invalid_value(std::string(key), std::string(kNotUtf8Value)));
    // Every rule writes its field only once the value has passed, so a refusal changes nothing.
    std::string_view trimmed = trim_unicode(value);
    // The rule sees the trimmed text, so " 24 " is stored as 24, and a token of blanks only is
    // refused as empty.
    if (auto stored = set_key(*this, *found, trimmed); !stored)
        return std::unexpected(ConfigError::invalid_value(std::string(key), stored.error()));
    return {};
}

// Unsetting a setting that has no value succeeds as well.
std::expected<void, ConfigError> Config::unset(std::string_view key) {
    auto found = find_key(key);
    if (!found) return std::unexpected(std::move(found).error());
    unset_key(*this, *found);
    return {};
}

// The optional is copied whole, so a setting that is unset in `from` becomes unset here too.
void Config::take(ConfigKey key, const Config& from) {
    with_member(key, [&](auto member) { this->*member = from.*member; });
}

std::optional<std::filesystem::path> Config::record_folder(
    const std::optional<std::filesystem::path>& fallback) const {
    // An empty path counts as not set at both steps. With an empty record_dir and an output_dir of
    // "music" the result is "music"; the fallback, which may be none, comes last.
    if (record_dir && !record_dir->empty()) return record_dir;
    if (output_dir && !output_dir->empty()) return output_dir;
    return fallback;
}

std::optional<std::string> Config::input_device_name() const {
    // A name of blanks only counts as not set. The name is returned as stored, without trimming.
    if (input_device && !trim_unicode(*input_device).empty()) return input_device;
    return std::nullopt;
}

std::uint64_t effective_cache_ttl_hours(const Config& config) {
    // The cap also covers a value that was stored without passing through set.
    return std::min(config.cache_ttl_hours.value_or(kDefaultCacheTtlHours), MAX_CACHE_TTL_HOURS);
}

}  // namespace sondrel
