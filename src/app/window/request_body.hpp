#pragma once
// The body of a page call, read whole but never beyond a bound.

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <string>

namespace sondrel {

// The longest legitimate call is `set_files` with the files the user chose: ten thousand paths
// of the longest the system allows (4 KiB), quoted, stay below this. Anything larger is refused
// before it can take the program's memory.
inline constexpr std::size_t kMaxCallBytes = std::size_t{64} << 20;

enum class BodyFault {
    TooLarge,    // beyond the bound, or beyond the memory the program can have
    Unreadable,  // the stream failed before its end
};

// Reads `stream` to its end; the stream is neither closed nor released.
std::expected<std::string, BodyFault> read_request_body(GInputStream* stream,
                                                        std::size_t limit_bytes) noexcept;

}  // namespace sondrel
