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
    const std::size_t start = reader.offset();
    auto skipped = reader.skip_value();
    if (!skipped) return problem(skipped.error());
    return text.substr(start, reader.offset() - start);
}

bool is_required(const ArgShape& shape, std::size_t index) {
    return ((shape.required_mask >> index) & 1U) != 0;
}

ArgResult read_array_record(
    JsonReader& reader, std::string_view text, const ArgShape& shape,
    const std::function<ArgResult(std::size_t, std::string_view)>& read_field) {
    bool ended = false;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!ended) {
            auto more = reader.next_element();
            if (!more) return problem(more.error());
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
    if (*kind != JsonKind::Object) return std::unexpected(missing);
    auto members = object_members(args_json, "a map");
    if (!members) return std::unexpected(std::move(members).error());
    std::optional<std::string_view> found;
    for (const ArgMember& member : *members) {
        if (member.name == key) found = member.value_json;
    }
    if (!found) return std::unexpected(missing);
    return *found;
}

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
        std::string name(**key);
        auto value = take_value(reader, value_json);
        if (!value) return std::unexpected(std::move(value).error());
        members.push_back(ArgMember{std::move(name), *value});
    }
    auto finished = reader.finish();
    if (!finished) return problem(finished.error());
    return members;
}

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
        if (at == shape.fields.end()) {
            auto skipped = reader.skip_value();
            if (!skipped) return problem(skipped.error());
            continue;
        }
        const auto index = static_cast<std::size_t>(at - shape.fields.begin());
        const std::uint32_t bit = std::uint32_t{1} << index;
        if ((seen & bit) != 0) {
            return std::unexpected(fmt::format("duplicate field `{}`", shape.fields[index]));
        }
        seen |= bit;
        auto value = take_value(reader, value_json);
        if (!value) return std::unexpected(std::move(value).error());
        known.push_back(Known{index, *value});
    }
    std::sort(known.begin(), known.end(), [&](const Known& a, const Known& b) {
        return shape.fields[a.index] < shape.fields[b.index];
    });
    for (const Known& member : known) {
        auto field = read_field(member.index, member.value_json);
        if (!field) return field;
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (is_required(shape, i) && ((seen >> i) & 1U) == 0) {
            return std::unexpected(fmt::format("missing field `{}`", shape.fields[i]));
        }
    }
    return {};
}

ArgResult read_text_field(std::string_view value_json, std::string& out) {
    JsonReader reader(value_json);
    auto text = reader.read_string("a string");
    if (!text) return problem(text.error());
    out = std::move(*text);
    return {};
}

ArgResult read_bool_field(std::string_view value_json, bool& out) {
    JsonReader reader(value_json);
    auto value = reader.read_bool("a boolean");
    if (!value) return problem(value.error());
    out = *value;
    return {};
}

ArgResult read_u32_list_field(std::string_view value_json, std::vector<std::uint32_t>& out) {
    JsonReader reader(value_json);
    std::vector<std::uint32_t> list;
    auto read = read_list(reader, [&]() -> JsonResult<void> {
        auto value = reader.read_u32("u32");
        if (!value) return std::unexpected(std::move(value).error());
        list.push_back(*value);
        return {};
    });
    if (!read) return problem(read.error());
    out = std::move(list);
    return {};
}

ArgResult read_i64_field(std::string_view value_json, std::int64_t& out) {
    JsonReader reader(value_json);
    auto value = reader.read_i64("i64");
    if (!value) return problem(value.error());
    out = *value;
    return {};
}

ArgResult read_f64_field(std::string_view value_json, double& out) {
    JsonReader reader(value_json);
    auto value = reader.read_f64("f64");
    if (!value) return problem(value.error());
    out = *value;
    return {};
}

}  // namespace sondrel
