#pragma once
// Value rules shared by the settings keys. A refusal is the short phrase that follows
// "invalid value for {key}: ".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sondrel {

// RECORD_RATES joined with ", ".
std::string rates_text();

// "on" or "off".
std::string_view on_off_text(bool value);

// on/yes/true or off/no/false in any ASCII letter case.
std::expected<bool, std::string> parse_on_off(std::string_view text);

// The text made absolute against the current folder ("." parts and doubled separators dropped); it
// must name an existing folder. Creates nothing.
std::expected<std::filesystem::path, std::string> parse_folder(std::string_view text);

// Ranges of the three float keys; NaN and infinities fail every range.
std::expected<double, std::string> check_snap_window_secs(double secs);
std::expected<double, std::string> check_min_confidence(double confidence);
std::expected<double, std::string> check_cut_lead_secs(double secs);

std::expected<std::uint32_t, std::string> check_record_rate(std::uint32_t rate);
std::expected<std::uint16_t, std::string> check_record_bits(std::uint16_t bits);

}  // namespace sondrel
