/*
 * Decides whether a single value is acceptable and words the refusal if not. The checks take typed
 * values and return them unchanged, while parse_on_off and parse_folder start from text. They hold
 * no state and know nothing of where a value came from. Since reading the settings file runs the
 * five range checks too, narrowing a range makes files that used to load fail as Invalid.
 */
#include "core/settings/config_values.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/settings/config_keys.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Changes A to Z only and ignores the locale, so the bytes of UTF-8 characters stay intact.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Both comparisons must hold, so NaN fails.
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// The platform's rules on Linux: relative to the current folder, "." parts and empty parts from
// doubled separators dropped, ".." kept (it may pass through a link).
std::filesystem::path normalised_absolute(const std::filesystem::path& absolute) {
    // Works on the text of the path alone: "/srv//music/./new/" becomes "/srv/music/new". The
    // trailing slash goes as well, since iterating a path yields an empty last part for it.
    std::filesystem::path out = absolute.root_path();
    for (const auto& part : absolute.relative_path()) {
        if (part.empty() || part == ".") continue;
        out /= part;
    }
    return out;
}

}  // namespace

std::string rates_text() {
    return fmt::format("{}", fmt::join(RECORD_RATES, ", "));
}

std::string_view on_off_text(bool value) {
    return value ? "on" : "off";
}

// Compares a lowered copy but quotes the text as typed. Blanks are not trimmed here, so " on" is
// refused.
std::expected<bool, std::string> parse_on_off(std::string_view text) {
    std::string lower = ascii_lower(text);
    if (lower == "on" || lower == "yes" || lower == "true") return true;
    if (lower == "off" || lower == "no" || lower == "false") return false;
    return std::unexpected(fmt::format("expected on or off, got '{}'", text));
}

std::expected<std::filesystem::path, std::string> parse_folder(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot make an empty path absolute"));
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(text), error);
    if (error) return std::unexpected(error.message());
    absolute = normalised_absolute(absolute);
    // Links are followed, so a link to a folder passes. A path that is missing, is a file or
    // cannot be examined gets the same message; the error code is not reported.
    if (!std::filesystem::is_directory(absolute, error))
        return std::unexpected(fmt::format("{} is not an existing folder", display_path(absolute)));
    return absolute;
}

// Both ends of the range are accepted, here and in the two checks below: 1 and 120 pass, 0.5 does
// not.
std::expected<double, std::string> check_snap_window_secs(double secs) {
    if (within(secs, 1.0, 120.0)) return secs;
    return std::unexpected(
        fmt::format("snap window must be 1\u2013120 seconds, got {}", float_text(secs)));
}

std::expected<double, std::string> check_min_confidence(double confidence) {
    if (within(confidence, 0.0, 1.0)) return confidence;
    return std::unexpected(
        fmt::format("min confidence must be between 0 and 1, got {}", float_text(confidence)));
}

std::expected<double, std::string> check_cut_lead_secs(double secs) {
    if (within(secs, 0.0, 5.0)) return secs;
    return std::unexpected(
        fmt::format("cut lead must be 0\u20135 seconds, got {}", float_text(secs)));
}

// Only an exact entry of the list passes; 50000 is refused, not rounded to 48000.
std::expected<std::uint32_t, std::string> check_record_rate(std::uint32_t rate) {
    if (std::ranges::find(RECORD_RATES, rate) != RECORD_RATES.end()) return rate;
    return std::unexpected(fmt::format("{} Hz isn't offered; use one of {}", rate, rates_text()));
}

std::expected<std::uint16_t, std::string> check_record_bits(std::uint16_t bits) {
    if (bits == 16 || bits == 24) return bits;
    return std::unexpected(fmt::format("{}-bit isn't offered; use 16 or 24", bits));
}

}  // namespace sondrel
