#pragma once
// Character classes shared by the reader's sources.

namespace sondrel::json_chars {

constexpr bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace sondrel::json_chars
