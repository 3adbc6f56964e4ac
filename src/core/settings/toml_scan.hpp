#pragma once
// A walk over settings text by the grammar of TOML 1.0, as the TOML reader reads it: keys (bare,
// quoted, dotted), the four kinds of string, numbers, booleans, dates and times, arrays, inline
// tables, table headers and comments. It keeps them apart exactly as the reader does, so it knows
// of every character whether it stands in a string, in a comment or in the text around them, up to
// the first place where the text leaves the grammar.

#include <cstddef>
#include <optional>
#include <string_view>

namespace sondrel {

// Where the walk stopped: the byte offset of the character there (the text's size at its end),
// what the grammar allows in its place, and why a character outside ASCII cannot stand there.
struct TomlFault {
    std::size_t at = 0;
    std::string_view expected;
    std::string_view non_ascii_why;
};

// The first place where `text` leaves the grammar; none when all of it follows the grammar. One
// place within the grammar counts as well: a character outside ASCII that starts the text after a
// line-ending backslash in a multi-line basic string, which the reader cannot read safely.
std::optional<TomlFault> first_toml_fault(std::string_view text);

}  // namespace sondrel
