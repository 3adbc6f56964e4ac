#pragma once
// The TOML reader (toml++ 3.3) misbehaves on some text that holds characters other than ASCII:
// outside strings and comments, and in a multi-line string after a backslash, it asks whether such
// a character is white space through a table lookup that runs off its end. Such text is refused
// before it reaches the reader. Those characters are fine anywhere else in quoted strings and in
// comments, where users put them (a folder's name with accents).

#include <optional>
#include <string>
#include <string_view>

namespace sondrel {

// Why the reader must not see `toml_text`, naming the line and column (both from 1, the column
// counted in characters) of the first character in question; none when the text is safe.
std::optional<std::string> unsafe_settings_text(std::string_view toml_text);

}  // namespace sondrel
