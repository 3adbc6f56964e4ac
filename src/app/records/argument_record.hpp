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

// One field's value read from its JSON text: a text, a boolean, a list of u32, an i64 or an f64.
ArgResult read_field_value(std::string_view value_json, std::string& out);
ArgResult read_field_value(std::string_view value_json, bool& out);
ArgResult read_field_value(std::string_view value_json, std::vector<std::uint32_t>& out);
ArgResult read_field_value(std::string_view value_json, std::int64_t& out);
ArgResult read_field_value(std::string_view value_json, double& out);

// The index of the kind that the member `tag` of the object in `value_json` names. `expected`
// names the record a value of another type is refused for; a kind not in `kinds` gives "unknown
// variant `{}`, expected one of `{}`, …".
std::expected<std::size_t, std::string> read_kind(std::string_view value_json,
                                                  std::string_view expected, std::string_view tag,
                                                  std::span<const std::string_view> kinds);

// A record the page sends, read by its PageRecord table from the JSON text of its value: texts,
// booleans, whole and fractional numbers, lists of u32 and records of these. A record of several
// kinds is an object whose tag names the kind, with that kind's fields beside it. A value of
// another type is refused for "struct {name}" ("internally tagged enum {name}" for a record of
// several kinds); the detail text on failure.
template <PageRecordType Record>
std::expected<Record, std::string> decode_record(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
template <PageRecordType Record>
std::expected<Record, std::string> decode_record_arg(std::string_view command, std::string_view key,
                                                     std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto record = decode_record<Record>(*value);
    if (!record) return std::unexpected(invalid_args_text(key, command, record.error()));
    return record;
}

namespace argument_detail {

template <PlainPageRecord Record>
ArgResult read_field_value(std::string_view value_json, Record& out) {
    auto record = decode_record<Record>(value_json);
    if (!record) return std::unexpected(std::move(record).error());
    out = std::move(*record);
    return {};
}
using sondrel::read_field_value;

// The record's keys and required fields as the argument reader takes them; `expected` names what
// a value of another type is refused for.
template <class Record>
ArgShape shape_of(std::string_view expected, std::string_view array_form) {
    static constexpr auto keys = std::apply(
        [](const auto&... field) {
            return std::array<std::string_view, sizeof...(field)>{field.key...};
        },
        fields_of<Record>());
    static_assert(keys.size() <= 32, "one bit a field in the required mask");
    static constexpr std::uint32_t required_mask = std::apply(
        [](const auto&... field) {
            std::uint32_t mask = 0;
            std::uint32_t bit = 1;
            ((mask |= (field.required ? bit : 0), bit <<= 1), ...);
            return mask;
        },
        fields_of<Record>());
    return ArgShape{expected, array_form, keys, required_mask};
}

// Reads the fields of `record` from the record's JSON text.
template <class Record>
ArgResult read_fields(std::string_view value_json, const ArgShape& shape, Record& record) {
    return read_argument_record(value_json, shape, [&](std::size_t index, std::string_view value) {
        ArgResult result;
        std::size_t at = 0;
        std::apply(
            [&](const auto&... field) {
                ((at++ == index ? (void)(result = read_field_value(value, record.*field.member))
                                : (void)0),
                 ...);
            },
            fields_of<Record>());
        return result;
    });
}

}  // namespace argument_detail

template <PageRecordType Record>
std::expected<Record, std::string> decode_record(std::string_view value_json) {
    using Declared = PageRecord<Record>;
    Record record;
    ArgResult read;
    if constexpr (TaggedPageRecord<Record>) {
        static const std::string expected = "internally tagged enum " + std::string(Declared::name);
        auto kind = read_kind(value_json, expected, Declared::tag, Declared::kinds);
        if (!kind) return std::unexpected(std::move(kind).error());
        // The kind's own fields stand beside the tag, in the same object.
        auto& kinds = record.*Declared::value;
        static_assert(Declared::kinds.size() == std::variant_size_v<std::decay_t<decltype(kinds)>>,
                      "one name a kind");
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == *kind
                  ? (void)(read = argument_detail::read_fields(
                               value_json,
                               argument_detail::shape_of<
                                   std::variant_alternative_t<I, std::decay_t<decltype(kinds)>>>(
                                   expected, expected),
                               kinds.template emplace<I>()))
                  : (void)0),
             ...);
        }
        (std::make_index_sequence<Declared::kinds.size()>{});
    } else {
        static const std::string expected = "struct " + std::string(Declared::name);
        static const std::string array_form =
            expected + " with " + std::to_string(std::tuple_size_v<decltype(Declared::fields)>) +
            " elements";
        read = argument_detail::read_fields(
            value_json, argument_detail::shape_of<Record>(expected, array_form), record);
    }
    if (!read) return std::unexpected(std::move(read).error());
    return record;
}

}  // namespace sondrel
