#pragma once
// The one error of a strict JSON reading: what went wrong and where the reader stood.

#include <cstdint>
#include <string>

namespace sondrel {

struct JsonError {
    std::string problem;     // "expected `,` or `}`", "missing field `id`", ...
    std::uint64_t line = 1;  // counted from 1
    std::uint64_t column = 0;

    // "{problem} at line {line} column {column}"
    std::string message() const;

    bool operator==(const JsonError&) const = default;
};

}  // namespace sondrel
