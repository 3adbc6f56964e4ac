#pragma once
// The argument "source" of find_release: what to identify the release from.

#include <expected>
#include <string>
#include <string_view>

namespace sondrel {

struct SourceDto {
    std::string kind;  // "release", "search", "barcode", "catno" or "guess"; checked later
    std::string text;  // as typed, untrimmed; empty when absent
    bool operator==(const SourceDto&) const = default;
};

// The record from the JSON text of its value; the detail text on failure.
std::expected<SourceDto, std::string> decode_source(std::string_view value_json);

// The member `key` of the command's argument object, decoded; on failure the whole
// "invalid args `{}` for command `{}`: {}" text.
std::expected<SourceDto, std::string> decode_source_arg(std::string_view command,
                                                        std::string_view key,
                                                        std::string_view args_json);

}  // namespace sondrel
