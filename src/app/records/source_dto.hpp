#pragma once
// The argument "source" of find_release: what to identify the release from.

#include <string>

namespace sondrel {

struct SourceDto {
    std::string kind;  // checked later, by parse_source
    std::string text;  // as typed, untrimmed; empty when absent
    bool operator==(const SourceDto&) const = default;
};

}  // namespace sondrel
