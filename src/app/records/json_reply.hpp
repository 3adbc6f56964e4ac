#pragma once
// How every reply record goes out: one compact JSON object, fields in their fixed order, absent
// values as null, fractional numbers shortest with ".0" on whole values, non-finite ones as null.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sondrel {

using OrderedJson = nlohmann::ordered_json;

// Compact text: no spaces, UTF-8 written as it stands. Never throws: every text in a reply is
// already UTF-8, and a stray invalid byte would be written as U+FFFD rather than fail the reply.
std::string compact_json(const OrderedJson& value);

// A 64-bit fractional number; null when it is not finite.
OrderedJson json_number(double value);
OrderedJson json_number(std::optional<double> value);

// A text, or null when absent.
OrderedJson json_text(const std::optional<std::string>& value);

// A whole number, or null when absent.
template <class Whole>
OrderedJson json_whole(const std::optional<Whole>& value) {
    if (!value) return nullptr;
    return *value;
}

// Each row in order, written by `write`.
template <class Rows, class Write>
OrderedJson json_list(const Rows& rows, Write&& write) {
    OrderedJson out = OrderedJson::array();
    for (const auto& row : rows) out.push_back(write(row));
    return out;
}

// Each row in order, written by its record writer.
template <class Rows>
OrderedJson json_list(const Rows& rows) {
    return json_list(rows, [](const auto& row) { return record_json(row); });
}

// A record written by its record writer, or null when absent.
template <class Record>
OrderedJson json_record(const std::optional<Record>& value) {
    if (!value) return nullptr;
    return record_json(*value);
}

// A path written as a JSON text, for records that must not show a changed path: a path that is
// not valid UTF-8 is refused with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> strict_path_text(const std::filesystem::path& path);

// The reply text of a record the writer refused: "JSON error: {}".
std::string json_error_text(std::string_view message);

}  // namespace sondrel
