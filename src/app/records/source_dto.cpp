/*
 * Decodes the source argument of a command from JSON into a SourceDto. The outer function finds
 * the value under its key, the inner one reads its fields, and errors from either step are worded
 * with the key and the command.
 */
#include "app/records/source_dto.hpp"

#include <array>

#include "app/records/argument_record.hpp"

namespace sondrel {
namespace {

constexpr std::array<std::string_view, 2> kFields = {"kind", "text"};
// Bit i of the mask marks kFields[i] as required. 0b01 requires kind; text may be absent and then
// keeps its empty initial value.
constexpr ArgShape kShape{"struct SourceDto", "struct SourceDto with 2 elements", kFields, 0b01};

}  // namespace

std::expected<SourceDto, std::string> decode_source(std::string_view value_json) {
    SourceDto source;
    auto read = read_argument_record(value_json, kShape, [&](std::size_t i, std::string_view v) {
        return read_text_field(v, i == 0 ? source.kind : source.text);
    });
    if (!read) return std::unexpected(std::move(read).error());
    return source;
}

std::expected<SourceDto, std::string> decode_source_arg(std::string_view command,
                                                        std::string_view key,
                                                        std::string_view args_json) {
    auto value = find_argument(args_json, command, key);
    if (!value) return std::unexpected(invalid_args_text(key, command, value.error()));
    auto source = decode_source(*value);
    if (!source) return std::unexpected(invalid_args_text(key, command, source.error()));
    return source;
}

}  // namespace sondrel
