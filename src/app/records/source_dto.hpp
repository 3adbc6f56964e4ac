#pragma once
// The argument "source" of find_release: what to identify the release from.

#include <expected>
#include <string>
#include <string_view>

#include "app/records/argument_record.hpp"
#include "app/records/page_record.hpp"

namespace sondrel {

struct SourceDto {
    std::string kind;  // checked later, by parse_source
    std::string text;  // as typed, untrimmed; empty when absent
    bool operator==(const SourceDto&) const = default;
};

// The kinds the page sends; the program reads any text and refuses the others itself.
template <>
struct PageRecord<SourceDto> {
    static constexpr std::string_view name = "SourceDto";
    static constexpr auto fields = std::tuple{
        required("kind", &SourceDto::kind,
                 one_of("release", "search", "barcode", "catno", "guess")),
        field("text", &SourceDto::text),
    };
};

// The record from the JSON text of its value; the detail text on failure.
inline std::expected<SourceDto, std::string> decode_source(std::string_view value_json) {
    return decode_record<SourceDto>(value_json);
}

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
inline std::expected<SourceDto, std::string> decode_source_arg(std::string_view command,
                                                               std::string_view key,
                                                               std::string_view args_json) {
    return decode_record_arg<SourceDto>(command, key, args_json);
}

}  // namespace sondrel
