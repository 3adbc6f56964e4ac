#include "core/settings/settings_text_check.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/settings/toml_scan.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// "line 2, column 5" of the byte at `at`, the column counted in characters.
std::string place(std::string_view text, std::size_t at) {
    const std::string_view before = text.substr(0, at);
    const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
    const std::size_t line = 1 + std::ranges::count(before, '\n');
    const std::size_t column = 1 + std::ranges::count_if(before.substr(line_start), [](char c) {
                                   return !is_continuation(c);
                               });
    return fmt::format("line {}, column {}", line, column);
}

// The ASCII character at `at`, or the end of the text, as a message shows it.
std::string shown_ascii(std::string_view text, std::size_t at) {
    if (at >= text.size()) return "the end of the file";
    const char c = text[at];
    if (c == '\n' || c == '\r') return "the end of the line";
    if (c == '\'') return "\"'\"";
    if (c < 0x20 || c == 0x7F) return fmt::format("U+{:04X}", static_cast<unsigned>(c));
    return fmt::format("'{}'", c);
}

// The character outside ASCII at `at`, quoted when it is whole UTF-8.
std::string shown_non_ascii(std::string_view text, std::size_t at) {
    std::size_t length = 1;
    while (at + length < text.size() && length < 4 && is_continuation(text[at + length])) ++length;
    const std::string_view character = text.substr(at, length);
    return is_valid_utf8(character) ? fmt::format("'{}'", character) : "a byte outside ASCII";
}

std::string describe(std::string_view text, const TomlFault& fault) {
    if (fault.at < text.size() && !is_ascii(text[fault.at]))
        return fmt::format("{} {} ({})", shown_non_ascii(text, fault.at), fault.non_ascii_why,
                           place(text, fault.at));
    return fmt::format("expected {}, saw {} ({})", fault.expected, shown_ascii(text, fault.at),
                       place(text, fault.at));
}

}  // namespace

std::optional<std::string> unsafe_settings_text(std::string_view toml_text) {
    const auto fault = first_toml_fault(toml_text);
    if (!fault) return std::nullopt;
    // Up to the fault the reader reads the text as the walk did. From there on nobody can say what
    // it takes for a string, but with nothing outside ASCII left it cannot misread anything, and
    // its own error names the fault.
    if (std::ranges::all_of(toml_text.substr(fault->at), is_ascii)) return std::nullopt;
    return describe(toml_text, *fault);
}

}  // namespace sondrel
