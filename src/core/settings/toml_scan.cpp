#include "core/settings/toml_scan.hpp"

#include <expected>

#include "core/util/try.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The reader refuses a value nested deeper than this, counting the value of a key as the first.
constexpr std::size_t kMaxNesting = 256;
constexpr int kEnd = -1;

constexpr std::string_view kOutside = "is only allowed inside a quoted string or a comment";
constexpr std::string_view kAfterBackslash = "cannot follow a backslash";
constexpr std::string_view kAfterLineEndingBackslash =
    "cannot start a line after a line-ending backslash";

constexpr std::string_view kBasicText = "text, an escape or the closing quote";
constexpr std::string_view kMultiLineBasicText = "text, an escape or the closing quotes";
constexpr std::string_view kLiteralText = "text or the closing quote";
constexpr std::string_view kMultiLineLiteralText = "text or the closing quotes";

using Step = std::expected<void, TomlFault>;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_octal_digit(int c) {
    return c >= '0' && c <= '7';
}

bool is_binary_digit(int c) {
    return c == '0' || c == '1';
}

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(int c) {
    return c == '\n' || c == '\r';
}

// A byte outside ASCII belongs to a character the grammar allows in strings and comments.
bool is_control(int c) {
    return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F;
}

bool is_bare_key_char(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

bool starts_key(int c) {
    return is_bare_key_char(c) || c == '"' || c == '\'';
}

class TomlScan {
public:
    explicit TomlScan(std::string_view text) : m_text(text) {
        if (m_text.starts_with(kByteOrderMark))
            m_at = kByteOrderMark.size();  // the reader skips it
    }

    // Lines holding nothing, a comment, a table header or a key with its value.
    Step document() {
        while (m_at < m_text.size()) {
            skip_blanks();
            const int c = peek();
            if (c == '[') {
                SONDREL_TRY_VOID(table_header());
            } else if (starts_key(c)) {
                SONDREL_TRY_VOID(key_value(0));
            } else if (c != '#' && !is_line_end(c) && c != kEnd) {
                return fault("a key, a table header or a comment");
            }
            SONDREL_TRY_VOID(rest_of_line());
        }
        return {};
    }

private:
    int peek(std::size_t ahead = 0) const {
        if (m_at + ahead >= m_text.size()) return kEnd;
        return static_cast<unsigned char>(m_text[m_at + ahead]);
    }

    std::unexpected<TomlFault> fault(std::string_view expected,
                                     std::string_view non_ascii_why = kOutside) const {
        return std::unexpected(TomlFault{m_at, expected, non_ascii_why});
    }

    Step expect(char c, std::string_view expected) {
        if (peek() != c) return fault(expected);
        ++m_at;
        return {};
    }

    void skip_blanks() {
        while (is_blank(peek())) ++m_at;
    }

    // At a line feed, or at a carriage return, which must come before one.
    Step line_break() {
        if (peek() == '\r') {
            ++m_at;
            if (peek() != '\n') return fault("a line feed after the carriage return");
        }
        ++m_at;
        return {};
    }

    // Up to the line's end, which it leaves in place: the reader takes any character but a control
    // character there.
    Step comment() {
        ++m_at;
        for (int c = peek(); c != kEnd && !is_line_end(c); c = peek()) {
            if (is_control(c)) return fault("text or the end of the line");
            ++m_at;
        }
        return {};
    }

    // What may follow a table header or a key's value: blanks, a comment, the line's end.
    Step rest_of_line() {
        skip_blanks();
        if (peek() == '#') SONDREL_TRY_VOID(comment());
        if (peek() == kEnd) return {};
        if (!is_line_end(peek())) return fault("a comment or the end of the line");
        return line_break();
    }

    // Blanks, comments and line breaks between the values of an array.
    Step blank_lines() {
        while (true) {
            skip_blanks();
            if (peek() == '#') SONDREL_TRY_VOID(comment());
            if (!is_line_end(peek())) return {};
            SONDREL_TRY_VOID(line_break());
        }
    }

    // "[key]" or "[[key]]"; the reader wants the double brackets without blanks inside them.
    Step table_header() {
        ++m_at;
        const bool array_of_tables = peek() == '[';
        if (array_of_tables) ++m_at;
        skip_blanks();
        SONDREL_TRY_VOID(key());
        SONDREL_TRY_VOID(expect(']', "']' or '.'"));
        if (array_of_tables) SONDREL_TRY_VOID(expect(']', "a second ']'"));
        return {};
    }

    // Segments joined by dots, blanks allowed around each dot; ends past the blanks after it.
    Step key() {
        while (true) {
            SONDREL_TRY_VOID(simple_key());
            skip_blanks();
            if (peek() != '.') return {};
            ++m_at;
            skip_blanks();
        }
    }

    // A bare key or a single-line string. Three quotes open a multi-line string for the reader,
    // which it then refuses as a key; here the first two are an empty key and the third a fault.
    Step simple_key() {
        const int c = peek();
        if (c == '"') return basic_string();
        if (c == '\'') return literal_string();
        if (!is_bare_key_char(c)) return fault("a key");
        while (is_bare_key_char(peek())) ++m_at;
        return {};
    }

    // `depth` counts the values this one stands in.
    Step key_value(std::size_t depth) {
        SONDREL_TRY_VOID(key());
        SONDREL_TRY_VOID(expect('=', "'=' or '.'"));
        skip_blanks();
        return value(depth + 1);
    }

    Step value(std::size_t depth) {
        if (depth > kMaxNesting) return fault("a value nested less deeply");
        const int c = peek();
        switch (c) {
            case '"':
                return m_text.substr(m_at, 3) == "\"\"\"" ? multi_line_basic_string()
                                                          : basic_string();
            case '\'':
                return m_text.substr(m_at, 3) == "'''" ? multi_line_literal_string()
                                                       : literal_string();
            case '[':
                return array(depth);
            case '{':
                return inline_table(depth);
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'i':
                return word("inf");
            case 'n':
                return word("nan");
            case '+':
            case '-':
                if (peek(1) == 'i' || peek(1) == 'n') {
                    ++m_at;
                    return word(peek() == 'i' ? "inf" : "nan");
                }
                return number();
            default:
                if (is_digit(c)) return number_or_date_time();
                return fault("a value");
        }
    }

    // `text` is also what a mismatch is told to have expected.
    Step word(std::string_view text) {
        for (char c : text) SONDREL_TRY_VOID(expect(c, text));
        return {};
    }

    // Values separated by commas, a trailing comma allowed; line breaks and comments anywhere.
    Step array(std::size_t depth) {
        ++m_at;
        while (true) {
            SONDREL_TRY_VOID(blank_lines());
            if (peek() == ']') break;
            SONDREL_TRY_VOID(value(depth + 1));
            SONDREL_TRY_VOID(blank_lines());
            if (peek() == ']') break;
            SONDREL_TRY_VOID(expect(',', "',' or ']'"));
        }
        ++m_at;
        return {};
    }

    // Keys with values separated by commas on one line, with no comma after the last.
    Step inline_table(std::size_t depth) {
        ++m_at;
        skip_blanks();
        if (peek() != '}') {
            while (true) {
                skip_blanks();
                SONDREL_TRY_VOID(key_value(depth));
                skip_blanks();
                if (peek() == '}') break;
                SONDREL_TRY_VOID(expect(',', "',' or '}'"));
            }
        }
        ++m_at;
        return {};
    }

    Step basic_string() {
        ++m_at;
        while (true) {
            const int c = peek();
            if (c == '"') {
                ++m_at;
                return {};
            }
            if (c == '\\') {
                ++m_at;
                SONDREL_TRY_VOID(escape());
                continue;
            }
            if (c == kEnd || is_line_end(c) || is_control(c)) return fault(kBasicText);
            ++m_at;
        }
    }

    Step literal_string() {
        ++m_at;
        while (true) {
            const int c = peek();
            if (c == '\'') {
                ++m_at;
                return {};
            }
            if (c == kEnd || is_line_end(c) || is_control(c)) return fault(kLiteralText);
            ++m_at;
        }
    }

    // A line break right after the opening quotes is no part of the text; either way it is one.
    Step multi_line_basic_string() {
        m_at += 3;
        while (true) {
            const int c = peek();
            if (c == '"') {
                if (closing_quotes('"')) return {};
            } else if (c == '\\') {
                ++m_at;
                SONDREL_TRY_VOID(is_blank(peek()) || is_line_end(peek()) ? line_ending_backslash()
                                                                         : escape());
            } else if (is_line_end(c)) {
                SONDREL_TRY_VOID(line_break());
            } else if (c == kEnd || is_control(c)) {
                return fault(kMultiLineBasicText);
            } else {
                ++m_at;
            }
        }
    }

    Step multi_line_literal_string() {
        m_at += 3;
        while (true) {
            const int c = peek();
            if (c == '\'') {
                if (closing_quotes('\'')) return {};
            } else if (is_line_end(c)) {
                SONDREL_TRY_VOID(line_break());
            } else if (c == kEnd || is_control(c)) {
                return fault(kMultiLineLiteralText);
            } else {
                ++m_at;
            }
        }
    }

    // Past a run of quotes, of which the reader takes up to five: one or two stand in the text,
    // three to five close it (the ones beyond three being its last characters).
    bool closing_quotes(char quote) {
        std::size_t run = 0;
        while (run < 5 && peek(run) == quote) ++run;
        m_at += run;
        return run >= 3;
    }

    // Past the backslash.
    Step escape() {
        switch (peek()) {
            case 'b':
            case 't':
            case 'n':
            case 'f':
            case 'r':
            case '"':
            case '\\':
                ++m_at;
                return {};
            case 'u':
                ++m_at;
                return hex_digits(4);
            case 'U':
                ++m_at;
                return hex_digits(8);
            default:
                return fault("an escape such as \\n, \\\" or \\u00e9", kAfterBackslash);
        }
    }

    Step hex_digits(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!is_hex_digit(peek())) return fault("a hexadecimal digit");
            ++m_at;
        }
        return {};
    }

    // Past the backslash: blanks, the line's end, then blanks and line breaks up to the text that
    // goes on. The reader asks of that text's first character whether it is white space.
    Step line_ending_backslash() {
        skip_blanks();
        if (!is_line_end(peek()))
            return fault("the end of the line after a line-ending backslash", kAfterBackslash);
        while (is_line_end(peek())) {
            SONDREL_TRY_VOID(line_break());
            skip_blanks();
        }
        if (peek() >= 0x80) return fault("", kAfterLineEndingBackslash);
        return {};
    }

    // A date, a date with a time, or a time: the reader tells them from numbers the same way.
    Step number_or_date_time() {
        if (is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')
            return date_time();
        if (is_digit(peek(1)) && peek(2) == ':') return time();
        return number();
    }

    // A time follows a "T" or a blank; a blank followed by anything but a digit ends the date.
    Step date_time() {
        SONDREL_TRY_VOID(digits(4));
        SONDREL_TRY_VOID(expect('-', "'-'"));
        SONDREL_TRY_VOID(digits(2));
        SONDREL_TRY_VOID(expect('-', "'-'"));
        SONDREL_TRY_VOID(digits(2));
        const int c = peek();
        if (c != 'T' && c != 't' && !(c == ' ' && is_digit(peek(1)))) return {};
        ++m_at;
        SONDREL_TRY_VOID(time());
        if (peek() == 'Z' || peek() == 'z') {
            ++m_at;
        } else if (peek() == '+' || peek() == '-') {
            ++m_at;
            SONDREL_TRY_VOID(digits(2));
            SONDREL_TRY_VOID(expect(':', "':'"));
            SONDREL_TRY_VOID(digits(2));
        }
        return {};
    }

    // Hours, minutes and seconds, with an optional fraction of a second.
    Step time() {
        SONDREL_TRY_VOID(digits(2));
        SONDREL_TRY_VOID(expect(':', "':'"));
        SONDREL_TRY_VOID(digits(2));
        SONDREL_TRY_VOID(expect(':', "':'"));
        SONDREL_TRY_VOID(digits(2));
        if (peek() != '.') return {};
        ++m_at;
        SONDREL_TRY_VOID(digits(1));
        while (is_digit(peek())) ++m_at;
        return {};
    }

    Step digits(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!is_digit(peek())) return fault("a digit");
            ++m_at;
        }
        return {};
    }

    // Digits with single underscores between them.
    Step digit_run(bool (*is_allowed)(int)) {
        if (!is_allowed(peek())) return fault("a digit");
        ++m_at;
        while (is_allowed(peek()) || (peek() == '_' && is_allowed(peek(1))))
            m_at += peek() == '_' ? 2u : 1u;
        return {};
    }

    // An integer (decimal with an optional sign, or hexadecimal, octal or binary after "0x", "0o"
    // or "0b") or a float: integer part, then a fraction, an exponent or both.
    Step number() {
        const bool signed_number = peek() == '+' || peek() == '-';
        if (signed_number) ++m_at;
        if (!signed_number && peek() == '0') {
            if (peek(1) == 'x') return prefixed_digits(is_hex_digit);
            if (peek(1) == 'o') return prefixed_digits(is_octal_digit);
            if (peek(1) == 'b') return prefixed_digits(is_binary_digit);
        }
        if (peek() == '0') {
            ++m_at;  // no digit may follow a leading zero
        } else {
            SONDREL_TRY_VOID(digit_run(is_digit));
        }
        if (peek() == '.') {
            ++m_at;
            SONDREL_TRY_VOID(digit_run(is_digit));
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-') ++m_at;
            SONDREL_TRY_VOID(digit_run(is_digit));
        }
        return {};
    }

    Step prefixed_digits(bool (*is_allowed)(int)) {
        m_at += 2;
        return digit_run(is_allowed);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::optional<TomlFault> first_toml_fault(std::string_view text) {
    auto walked = TomlScan(text).document();
    if (walked) return std::nullopt;
    return walked.error();
}

}  // namespace sondrel
