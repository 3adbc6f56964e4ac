#pragma once
// The TOML reader (toml++ 3.3) misbehaves on some text that holds characters other than ASCII:
// wherever it asks whether such a character is white space (outside strings and comments, after a
// backslash in a multi-line string, at the start of the text after a line-ending backslash, and in
// the run it reads ahead through to tell a number from a date, quotes included) a table lookup
// runs off its end. Such text is refused before it reaches the reader. The text is walked by
// TOML's grammar, so the walk agrees with the reader on what is a string or a comment; characters
// outside ASCII stay welcome there, where users put them (a folder's name with accents).

#include <optional>
#include <string>
#include <string_view>

namespace sondrel {

// Why the reader must not see `toml_text`, naming the line and column (both from 1, the column
// counted in characters) of the character in question; none when the text is safe. Text that
// leaves TOML's grammar is safe when nothing from that place on is outside ASCII: the reader then
// gives its own error.
std::optional<std::string> unsafe_settings_text(std::string_view toml_text);

}  // namespace sondrel
