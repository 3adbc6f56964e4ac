#pragma once
// Decoding the page's command arguments. The page's argument object is read with the strict JSON
// reader; a record's members are looked at in ascending byte order of their names (the order in
// which the shell hands them over, not the order of the text), unknown names are skipped, and
// only the first problem is reported. Problems are the reader's own texts, without a position.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/page_record.hpp"

namespace sondrel {

// What went wrong while decoding an argument: the detail the page sees inside the frame below.
using ArgResult = std::expected<void, std::string>;

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);

// The text of the member `key` of the command's argument object. A missing member (or a payload
// that is not an object) gives "command {command} missing required key {key}"; malformed JSON
// gives the reader's problem. When a name repeats, the last member counts.
std::expected<std::string_view, std::string> find_argument(std::string_view args_json,
                                                           std::string_view command,
                                                           std::string_view key);

struct ArgShape {
    std::string_view expected;    // "struct SourceDto": what a value of another type is refused for
    std::string_view array_form;  // "struct SourceDto with 2 elements"
    std::span<const std::string_view> fields;  // declaration order
    std::uint32_t required_mask = 0;           // bit i set: fields[i] is required
};

// Reads one record from the JSON text of its value. `read_field(i, value_text)` decodes field i
// from the text of its value. From an object: known fields in ascending byte order of their names
// (a known name twice is refused), then the first absent required field in declaration order.
// From an array: fields in declaration order; the first absent required field beyond its end
// gives "invalid length {its index}, expected {array_form}", and surplus elements give "invalid
// length {array length}, expected fewer elements in array".
ArgResult read_argument_record(
    std::string_view value_json, const ArgShape& shape,
    const std::function<ArgResult(std::size_t, std::string_view)>& read_field);

// One member of an object as found in the text.
struct ArgMember {
    std::string name;
    std::string_view value_json;
};

// Every member of the object in `value_json`, in text order; `expected` names the record a value
// of another type is refused for.
std::expected<std::vector<ArgMember>, std::string> object_members(std::string_view value_json,
                                                                  std::string_view expected);

// Field readers over the text of one value.
ArgResult read_text_field(std::string_view value_json, std::string& out);
ArgResult read_bool_field(std::string_view value_json, bool& out);
ArgResult read_u32_list_field(std::string_view value_json, std::vector<std::uint32_t>& out);
ArgResult read_i64_field(std::string_view value_json, std::int64_t& out);
ArgResult read_f64_field(std::string_view value_json, double& out);

// A record the page sends, read by its PageRecord table from the JSON text of its value: texts,
// booleans, lists of whole numbers and records of these. A value of another type is refused for
// "struct {name}"; the detail text on failure.
template <PlainPageRecord Record>
std::expected<Record, std::string> decode_record(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
template <PlainPageRecord Record>
std::expected<Record, std::string> decode_record_arg(std::string_view command, std::string_view key,
                                                     std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto record = decode_record<Record>(*value);
    if (!record) return std::unexpected(invalid_args_text(key, command, record.error()));
    return record;
}

namespace argument_detail {

inline ArgResult read_value(std::string_view value_json, std::string& out) {
    return read_text_field(value_json, out);
}
inline ArgResult read_value(std::string_view value_json, bool& out) {
    return read_bool_field(value_json, out);
}
inline ArgResult read_value(std::string_view value_json, std::vector<std::uint32_t>& out) {
    return read_u32_list_field(value_json, out);
}
template <PlainPageRecord Record>
ArgResult read_value(std::string_view value_json, Record& out) {
    auto record = decode_record<Record>(value_json);
    if (!record) return std::unexpected(std::move(record).error());
    out = std::move(*record);
    return {};
}

// The record's keys and required fields as the argument reader takes them.
template <PlainPageRecord Record>
const ArgShape& shape_of() {
    static constexpr auto keys = std::apply(
        [](const auto&... field) {
            return std::array<std::string_view, sizeof...(field)>{field.key...};
        },
        PageRecord<Record>::fields);
    static_assert(keys.size() <= 32, "one bit a field in the required mask");
    static constexpr std::uint32_t required_mask = std::apply(
        [](const auto&... field) {
            std::uint32_t mask = 0;
            std::uint32_t bit = 1;
            ((mask |= (field.required ? bit : 0), bit <<= 1), ...);
            return mask;
        },
        PageRecord<Record>::fields);
    static const std::string expected = "struct " + std::string(PageRecord<Record>::name);
    static const std::string array_form =
        expected + " with " + std::to_string(keys.size()) + " elements";
    static const ArgShape shape{expected, array_form, keys, required_mask};
    return shape;
}

}  // namespace argument_detail

template <PlainPageRecord Record>
std::expected<Record, std::string> decode_record(std::string_view value_json) {
    Record record;
    auto read = read_argument_record(
        value_json, argument_detail::shape_of<Record>(),
        [&](std::size_t index, std::string_view value) {
            ArgResult result;
            std::size_t at = 0;
            std::apply(
                [&](const auto&... field) {
                    ((at++ == index ? (void)(result = argument_detail::read_value(
                                                 value, record.*field.member))
                                    : (void)0),
                     ...);
                },
                PageRecord<Record>::fields);
            return result;
        });
    if (!read) return std::unexpected(std::move(read).error());
    return record;
}

}  // namespace sondrel
