/*
 * Reads command arguments out of JSON text in two stages. The outer structure is split first into
 * names and the raw text of each value, and a value is converted only when its field is read.
 * find_argument picks one argument of a command, read_argument_record hands each field of a record
 * to the caller's callback, which can use the read_field_value overloads, and read_kind resolves a
 * tagged choice. The raw values are views into the text passed in, so that text must outlive them.
 * Errors travel up as plain messages and end the reading at the first one.
 */
#include "app/records/argument_record.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/json/reader.hpp"
#include "core/json/record.hpp"

namespace sondrel {
namespace {

std::unexpected<std::string> problem(const JsonError& error) {
    return std::unexpected(error.problem);
}

// The text of the value at the reader's position, which the reader then stands after.
std::expected<std::string_view, std::string> take_value(JsonReader& reader, std::string_view text) {
    auto kind = reader.peek_kind();  // also steps over the white space before the value
    if (!kind) return problem(kind.error());
    // Taken after the peek, so the result starts at the value itself. Offsets index into `text`,
    // which must therefore be the very text the reader was made from.
    const std::size_t start = reader.offset();
    auto skipped = reader.skip_value();
    if (!skipped) return problem(skipped.error());
    return text.substr(start, reader.offset() - start);
}

// One value read by `read` from the JSON text of a value, stored in `out`.
template <class T, class Read>
ArgResult read_one(std::string_view value_json, T& out, Read read) {
    JsonReader reader(value_json);
    auto value = read(reader);
    // `out` is assigned only after a successful read, so on an error it keeps the default it had.
    if (!value) return problem(value.error());
    out = std::move(*value);
    return {};
}

// For the kind `x` and the kinds `play` and `stop` this gives "unknown variant `x`, expected one
// of `play`, `stop`".
std::string unknown_kind_text(std::string_view kind, std::span<const std::string_view> kinds) {
    std::string expected = "one of ";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) expected += ", ";
        expected += fmt::format("`{}`", kinds[i]);
    }
    return fmt::format("unknown variant `{}`, expected {}", kind, expected);
}

// Bit i of the mask belongs to field i, in the order of `shape.fields`.
bool is_required(const ArgShape& shape, std::size_t index) {
    return ((shape.required_mask >> index) & 1U) != 0;
}

// In the array form the position alone decides the field. With three fields of which only the
// first is required, `[5]` reads field 0 and leaves the others alone, while `[]` fails with
// "invalid length 0".
ArgResult read_array_record(
    JsonReader& reader, std::string_view text, const ArgShape& shape,
    const std::function<ArgResult(std::size_t, std::string_view)>& read_field) {
    bool ended = false;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!ended) {
            auto more = reader.next_element();
            if (!more) return problem(more.error());
            // Remembered so that the reader isn't asked for more after the array has closed, while
            // the loop goes on to check the remaining fields for required ones.
            ended = !*more;
        }
        if (ended) {
            // Fields beyond the end keep their defaults unless one of them is required.
            if (is_required(shape, i)) {
                return std::unexpected(
                    fmt::format("invalid length {}, expected {}", i, shape.array_form));
            }
            continue;
        }
        auto value = take_value(reader, text);
        if (!value) return std::unexpected(std::move(value).error());
        auto field = read_field(i, *value);
        if (!field) return field;
    }
    if (ended) return {};
    // Surplus elements are counted to the end so the message can give the full length: `[1,2,3,4]`
    // for two fields reports 4. The fields were read before this, so a bad value among them is
    // reported ahead of the length.
    std::size_t length = shape.fields.size();
    while (true) {
        auto more = reader.next_element();
        if (!more) return problem(more.error());
        if (!*more) break;
        auto skipped = reader.skip_value();
        if (!skipped) return problem(skipped.error());
        ++length;
    }
    if (length > shape.fields.size()) {
        return std::unexpected(
            fmt::format("invalid length {}, expected fewer elements in array", length));
    }
    return {};
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::expected<std::string_view, std::string> find_argument(std::string_view args_json,
                                                           std::string_view command,
                                                           std::string_view key) {
    const std::string missing = fmt::format("command {} missing required key {}", command, key);
    JsonReader reader(args_json);
    auto kind = reader.peek_kind();
    if (!kind) return problem(kind.error());
    // Arguments that aren't an object hold no key at all, so they get the same message as an
    // object without this one.
    if (*kind != JsonKind::Object) return std::unexpected(missing);
    auto members = object_members(args_json, "a map");
    if (!members) return std::unexpected(std::move(members).error());
    std::optional<std::string_view> found;
    for (const ArgMember& member : *members) {
        // There is no break, so the last of several equal keys wins: `{"a":1,"a":2}` gives `2` for
        // `a`. Inside a record, read_argument_record refuses a repeated known field instead.
        if (member.name == key) found = member.value_json;
    }
    if (!found) return std::unexpected(missing);
    return *found;
}

// Lists the members in the order of the text and keeps repeated names, leaving it to the callers
// to accept or refuse them.
std::expected<std::vector<ArgMember>, std::string> object_members(std::string_view value_json,
                                                                  std::string_view expected) {
    JsonReader reader(value_json);
    auto begun = reader.begin_object(expected);
    if (!begun) return problem(begun.error());
    std::vector<ArgMember> members;
    while (true) {
        auto key = reader.next_key();
        if (!key) return problem(key.error());
        if (!*key) break;
        // The name is copied before the reader moves on to the value, while the value stays a view
        // into `value_json`.
        std::string name(**key);
        auto value = take_value(reader, value_json);
        if (!value) return std::unexpected(std::move(value).error());
        members.push_back(ArgMember{std::move(name), *value});
    }
    // The end of the text can still be wrong after the last member, so the list is returned only
    // once this has passed.
    auto finished = reader.finish();
    if (!finished) return problem(finished.error());
    return members;
}

// The object form takes three passes: collect the known members, read them sorted by name, then
// look for missing ones. A repeated field is thus reported before a bad value, and a bad value
// before a missing field. The callback may already have stored some fields when an error comes
// back.
ArgResult read_argument_record(
    std::string_view value_json, const ArgShape& shape,
    const std::function<ArgResult(std::size_t, std::string_view)>& read_field) {
    JsonReader reader(value_json);
    auto form = reader.begin_record(shape.expected);
    if (!form) return problem(form.error());
    if (*form == RecordForm::Array) return read_array_record(reader, value_json, shape, read_field);

    // Known members only, by field index; the walk below goes by name.
    struct Known {
        std::size_t index;
        std::string_view value_json;
    };
    std::vector<Known> known;
    std::uint32_t seen = 0;
    while (true) {
        auto key = reader.next_key();
        if (!key) return problem(key.error());
        if (!*key) break;
        const auto at = std::find(shape.fields.begin(), shape.fields.end(), **key);
        // Unknown members are stepped over and not refused, but their value must still be read
        // past to reach the next key.
        if (at == shape.fields.end()) {
            auto skipped = reader.skip_value();
            if (!skipped) return problem(skipped.error());
            continue;
        }
        const auto index = static_cast<std::size_t>(at - shape.fields.begin());
        // One bit per field in a 32-bit set, so a shape can have at most 32 fields; a larger shift
        // would be undefined.
        const std::uint32_t bit = std::uint32_t{1} << index;
        if ((seen & bit) != 0) {
            return std::unexpected(fmt::format("duplicate field `{}`", shape.fields[index]));
        }
        seen |= bit;
        auto value = take_value(reader, value_json);
        if (!value) return std::unexpected(std::move(value).error());
        known.push_back(Known{index, *value});
    }
    // Sorting makes the first error independent of the order in the text: with bad values in both,
    // `{"b":…,"a":…}` reports `a`.
    std::sort(known.begin(), known.end(), [&](const Known& a, const Known& b) {
        return shape.fields[a.index] < shape.fields[b.index];
    });
    for (const Known& member : known) {
        auto field = read_field(member.index, member.value_json);
        if (!field) return field;
    }
    // Goes in the order of the shape, so of several missing fields the one declared first is
    // named.
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (is_required(shape, i) && ((seen >> i) & 1U) == 0) {
            return std::unexpected(fmt::format("missing field `{}`", shape.fields[i]));
        }
    }
    return {};
}

// The type of `out` picks the overload, so a callback can use the same call for fields of
// different types.
ArgResult read_field_value(std::string_view value_json, std::string& out) {
    return read_one(value_json, out,
                    [](JsonReader& reader) { return reader.read_string("a string"); });
}

ArgResult read_field_value(std::string_view value_json, bool& out) {
    return read_one(value_json, out,
                    [](JsonReader& reader) { return reader.read_bool("a boolean"); });
}

ArgResult read_field_value(std::string_view value_json, std::vector<std::uint32_t>& out) {
    return read_one(value_json, out,
                    [](JsonReader& reader) -> JsonResult<std::vector<std::uint32_t>> {
                        // The numbers are gathered in a list of their own, so one bad element
                        // fails the whole value and leaves `out` without a partial result.
                        std::vector<std::uint32_t> list;
                        auto read = read_list(reader, [&]() -> JsonResult<void> {
                            auto value = reader.read_u32("u32");
                            if (!value) return std::unexpected(std::move(value).error());
                            list.push_back(*value);
                            return {};
                        });
                        if (!read) return std::unexpected(std::move(read).error());
                        return list;
                    });
}

ArgResult read_field_value(std::string_view value_json, std::int64_t& out) {
    return read_one(value_json, out, [](JsonReader& reader) { return reader.read_i64("i64"); });
}

ArgResult read_field_value(std::string_view value_json, double& out) {
    return read_one(value_json, out, [](JsonReader& reader) { return reader.read_f64("f64"); });
}

// Returns the position of the tag's value in `kinds`, so the caller's order gives the number its
// meaning: `{"kind":"stop"}` with the kinds `play`, `stop` gives 1. The tag may stand anywhere in
// the object, and the other members are left for a later read.
std::expected<std::size_t, std::string> read_kind(std::string_view value_json,
                                                  std::string_view expected, std::string_view tag,
                                                  std::span<const std::string_view> kinds) {
    auto members = object_members(value_json, expected);
    if (!members) return std::unexpected(std::move(members).error());
    std::optional<std::string_view> kind_json;
    for (const ArgMember& member : *members) {
        if (member.name != tag) continue;
        // The search goes on after the first match to catch a second tag, which is refused even
        // when both have the same value.
        if (kind_json) return std::unexpected(fmt::format("duplicate field `{}`", tag));
        kind_json = member.value_json;
    }
    if (!kind_json) return std::unexpected(fmt::format("missing field `{}`", tag));
    JsonReader reader(*kind_json);
    auto kind = reader.read_string("variant identifier");
    if (!kind) return problem(kind.error());
    const auto at = std::find(kinds.begin(), kinds.end(), *kind);
    if (at == kinds.end()) return std::unexpected(unknown_kind_text(*kind, kinds));
    return static_cast<std::size_t>(at - kinds.begin());
}

}  // namespace sondrel
