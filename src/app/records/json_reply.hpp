#pragma once
// How every reply record goes out: one compact JSON object, fields in their fixed order, absent
// values as null, fractional numbers shortest with ".0" on whole values, non-finite ones as null.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sondrel {

using OrderedJson = nlohmann::ordered_json;

// Compact text: no spaces, UTF-8 written as it stands. Never throws: every text in a reply is
// already UTF-8, and a stray invalid byte would be written as U+FFFD rather than fail the reply.
std::string compact_json(const OrderedJson& value);

// A 64-bit fractional number; null when it is not finite.
OrderedJson json_number(double value);

// A path written as a JSON text, for records that must not show a changed path: a path that is
// not valid UTF-8 is refused with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> strict_path_text(const std::filesystem::path& path);

// The reply text of a record the writer refused: "JSON error: {}".
std::string json_error_text(std::string_view message);

}  // namespace sondrel
