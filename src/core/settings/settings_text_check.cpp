#include "core/settings/settings_text_check.hpp"

#include <fmt/format.h>

#include "core/util/text.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Walks the text as the reader would split it into strings, comments and the rest.
class SettingsScan {
public:
    explicit SettingsScan(std::string_view text) : m_text(text) {
        if (m_text.starts_with(kByteOrderMark))
            m_at = kByteOrderMark.size();  // the reader skips it
    }

    std::optional<std::string> run() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '#') {
                skip_comment();
            } else if (c == '"' || c == '\'') {
                const bool multi_line = m_text.substr(m_at, 3) == std::string(3, c);
                m_at += multi_line ? 3 : 1;
                if (auto fault = quoted_string(c, multi_line)) return fault;
            } else if (!is_ascii(c)) {
                return fault(kOutside);
            } else if (starts_bare_value()) {
                if (auto fault = bare_value()) return fault;
            } else {
                ++m_at;
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::string_view kOutside =
        "is only allowed inside a quoted string or a comment";

    // A number or a date: the reader looks ahead through everything up to the value's end to tell
    // which, quotes included.
    bool starts_bare_value() const {
        const char c = m_text[m_at];
        if (!(c >= '0' && c <= '9') && c != '+' && c != '-') return false;
        if (m_at == 0) return true;
        const char before = m_text[m_at - 1];
        return is_blank(before) || is_line_end(before) || before == '=' || before == '[' ||
               before == '{' || before == ',';
    }

    std::optional<std::string> bare_value() {
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (is_blank(c) || is_line_end(c) || c == ']' || c == '}' || c == ',' || c == '#')
                return std::nullopt;
            if (!is_ascii(c)) return fault(kOutside);
        }
        return std::nullopt;
    }

    void skip_comment() {
        while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
    }

    // Past a closing run of three to five quotes (the ones beyond three belong to the string).
    bool close_multi_line(char quote) {
        std::size_t run = 0;
        while (m_at + run < m_text.size() && m_text[m_at + run] == quote && run < 5) ++run;
        m_at += run;
        return run >= 3;
    }

    // A string opened by `quote`; only a basic string, in double quotes, has escapes.
    std::optional<std::string> quoted_string(char quote, bool multi_line) {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == quote) {
                if (!multi_line) {
                    ++m_at;
                    return std::nullopt;
                }
                if (close_multi_line(quote)) return std::nullopt;
            } else if (c == '\\' && quote == '"') {
                ++m_at;
                if (multi_line) {
                    if (auto fault = after_backslash()) return fault;
                } else if (m_at < m_text.size() && is_ascii(m_text[m_at])) {
                    ++m_at;
                }
            } else if (!multi_line && is_line_end(c)) {
                return std::nullopt;  // the reader stops here; what follows is outside
            } else {
                ++m_at;
            }
        }
        return std::nullopt;
    }

    // In a multi-line string the reader asks of the character after a backslash, of the blanks
    // after it, and of the first character after a line-ending backslash's line break, whether it
    // is white space.
    std::optional<std::string> after_backslash() {
        if (m_at >= m_text.size()) return std::nullopt;
        const char escaped = m_text[m_at];
        if (!is_ascii(escaped)) return fault("cannot follow a backslash");
        if (!is_blank(escaped) && !is_line_end(escaped)) {
            ++m_at;
            return std::nullopt;
        }
        while (m_at < m_text.size() && is_blank(m_text[m_at])) ++m_at;
        if (m_at < m_text.size() && !is_ascii(m_text[m_at]))
            return fault("cannot follow a backslash");
        if (m_at >= m_text.size() || !is_line_end(m_text[m_at])) return std::nullopt;
        while (m_at < m_text.size() && (is_blank(m_text[m_at]) || is_line_end(m_text[m_at])))
            ++m_at;
        if (m_at < m_text.size() && !is_ascii(m_text[m_at]))
            return fault("cannot start a line after a line-ending backslash");
        return std::nullopt;
    }

    // The character at the scan's position, quoted when it is whole UTF-8.
    std::string fault(std::string_view why) const {
        const std::string_view before = m_text.substr(0, m_at);
        const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
        std::size_t line = 1;
        for (char c : before) line += c == '\n';
        std::size_t column = 1;
        for (char c : before.substr(line_start))
            column += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        std::size_t length = 1;
        while (m_at + length < m_text.size() && length < 4 &&
               (static_cast<unsigned char>(m_text[m_at + length]) & 0xC0) == 0x80)
            ++length;
        const std::string_view character = m_text.substr(m_at, length);
        const std::string shown =
            is_valid_utf8(character) ? fmt::format("'{}'", character) : "a byte outside ASCII";
        return fmt::format("{} {} (line {}, column {})", shown, why, line, column);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::optional<std::string> unsafe_settings_text(std::string_view toml_text) {
    return SettingsScan(toml_text).run();
}

}  // namespace sondrel
