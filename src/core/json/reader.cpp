/*
 * Reads JSON text strictly from front to back, with the caller pulling keys, elements and values
 * in the order they stand. One position moves through the text, and a failure comes back as an
 * error with its line and column. Opening a container spends one level of the depth budget and
 * pushes a flag; reading past its closing bracket gives both back, so a caller must read a
 * container to its end before going on with the one around it. A value can also be built whole as
 * a tree, by recursion, or skipped with its syntax checked, by a loop that keeps its own stack of
 * brackets.
 */
#include "core/json/reader.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/json/json_chars.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {

using json_chars::is_digit;
using json_chars::is_whitespace;

std::string JsonError::message() const {
    return fmt::format("{} at line {} column {}", problem, line, column);
}

// Puts the text in double quotes for an error message, with control characters escaped so that
// they can't break or hide part of the line. Other bytes, UTF-8 sequences included, are copied as
// they are.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // U+0080 to U+009F are control characters too: 0xC2 followed by 0x80 to 0x9F in UTF-8.
        if (static_cast<unsigned char>(c) == 0xC2 && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += fmt::format("\\u{{{:x}}}", next);
                // Steps over the second byte, which the loop would otherwise copy as a stray
                // continuation byte.
                ++at;
                continue;
            }
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                // The cast matters where char is signed: bytes from 0x80 up would be negative,
                // count as below 0x20 and break UTF-8 text into escapes.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string describe_string_value(std::string_view text) {
    return "string " + quoted_text(text);
}

// A budget of N lets N - 1 containers be open at once, since enter refuses when only one level is
// left.
JsonReader::JsonReader(std::string_view text, std::uint32_t depth_budget)
    : m_text(text), m_remaining_depth(depth_budget) {}

// --- positions and errors ---

JsonError JsonReader::error_at(std::size_t pos, std::string problem) const {
    // The column counts the bytes of the line up to and including the offending one.
    const std::size_t end = std::min(pos + 1, m_text.size());
    const std::string_view before = m_text.substr(0, end);
    const std::uint64_t line =
        1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return JsonError{std::move(problem), line, static_cast<std::uint64_t>(end - line_start)};
}

// The position lies one past the text and is clamped by error_at, so the error names the line and
// column of the last byte.
JsonError JsonReader::eof_error(std::string problem) const {
    return error_at(m_text.size(), std::move(problem));
}

JsonError JsonReader::error_here(std::string problem) const {
    return error_at(m_pos, std::move(problem));
}

// Meant for the moment after the closing bracket has been read: m_pos is then one past it, and
// stepping back names the bracket itself. The test for 0 keeps the unsigned position from
// wrapping.
JsonError JsonReader::missing_field(std::string_view key) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1, fmt::format("missing field `{}`", key));
}

// Right after next_key the byte before m_pos is the colon, so that is where a repeated key is
// reported.
JsonError JsonReader::duplicate_field(std::string_view key) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1, fmt::format("duplicate field `{}`", key));
}

JsonError JsonReader::invalid_length(std::size_t held, std::string_view expected) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1,
                    fmt::format("invalid length {}, expected {}", held, expected));
}

// Reads the value that stands where another type was expected, to name it in the message. A
// malformed value gives its own syntax error instead of a type mismatch. Strings, numbers and
// literals are consumed on the way, while arrays and objects are named by their bracket alone, so
// reading can't simply go on from here.
JsonError JsonReader::invalid_type(std::string_view expected) {
    if (!skip_whitespace()) return eof_error("EOF while parsing a value");
    const std::size_t start = m_pos;
    std::string found;
    switch (m_text[m_pos]) {
        case 'n': {
            auto literal = parse_literal("null");
            if (!literal) return std::move(literal).error();
            found = "null";
            break;
        }
        case 't':
        case 'f': {
            const bool value = m_text[m_pos] == 't';
            auto literal = parse_literal(value ? "true" : "false");
            if (!literal) return std::move(literal).error();
            found = fmt::format("boolean `{}`", value);
            break;
        }
        case '"': {
            auto text = parse_string_body(m_scratch, true);
            if (!text) return std::move(text).error();
            found = describe_string_value(*text);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            if (m_text[m_pos] != '-' && !is_digit(m_text[m_pos]))
                return error_here("expected value");
            auto number = parse_number();
            if (!number) return std::move(number).error();
            switch (number->type) {
                case JsonNumber::Type::Unsigned:
                    found = fmt::format("integer `{}`", number->u);
                    break;
                case JsonNumber::Type::Signed:
                    found = fmt::format("integer `{}`", number->i);
                    break;
                case JsonNumber::Type::Float:
                    found = fmt::format("floating point `{}`", float_text(number->f));
                    break;
            }
        }
    }
    // Uses the saved start, because m_pos may by now be past the value.
    return error_at(start, fmt::format("invalid type: {}, expected {}", found, expected));
}

// Returns false at the end of the text. Callers must test this before they look at m_text[m_pos].
bool JsonReader::skip_whitespace() {
    while (m_pos < m_text.size() && is_whitespace(m_text[m_pos])) ++m_pos;
    return m_pos < m_text.size();
}

// --- containers ---

JsonResult<JsonKind> JsonReader::peek_kind() {
    // The kind is judged by the first byte and the value is left unread: "nope" counts as Null
    // here and fails only when the literal is parsed.
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    switch (m_text[m_pos]) {
        case 'n':
            return JsonKind::Null;
        case 't':
        case 'f':
            return JsonKind::Bool;
        case '"':
            return JsonKind::String;
        case '[':
            return JsonKind::Array;
        case '{':
            return JsonKind::Object;
        default:
            if (m_text[m_pos] == '-' || is_digit(m_text[m_pos])) return JsonKind::Number;
            return std::unexpected(error_here("expected value"));
    }
}

// Opens a container in a fixed order of checks: a wrong type is reported before an exhausted depth
// budget, and the budget, position and flags change together only once both checks have passed.
JsonResult<void> JsonReader::enter(std::string_view expected, char open) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (m_text[m_pos] != open) return std::unexpected(invalid_type(expected));
    if (m_remaining_depth <= 1) return std::unexpected(error_here("recursion limit exceeded"));
    --m_remaining_depth;
    ++m_pos;
    // The flag says that no key or element has been read yet, so the next call expects no comma.
    m_first_flags.push_back('\1');
    return {};
}

// Undoes what enter did to the flags and the budget. The closing bracket itself has already been
// stepped over by the caller.
void JsonReader::leave() {
    SONDREL_ASSERT(!m_first_flags.empty(), "json container open before it closes");
    m_first_flags.pop_back();
    ++m_remaining_depth;
}

JsonResult<void> JsonReader::begin_object(std::string_view expected) {
    return enter(expected, '{');
}

JsonResult<void> JsonReader::begin_array(std::string_view expected) {
    return enter(expected, '[');
}

// Accepts an object or an array for the same record. The returned form tells the caller whether to
// go on with next_key or with next_element.
JsonResult<RecordForm> JsonReader::begin_record(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    if (c != '{' && c != '[') return std::unexpected(invalid_type(expected));
    auto entered = enter(expected, c);
    if (!entered) return std::unexpected(std::move(entered).error());
    return c == '{' ? RecordForm::Object : RecordForm::Array;
}

// Gives the next key with its colon already consumed, so the caller must read or skip exactly one
// value before calling again. An empty optional means the closing brace was read and the object
// has been left. Copy the key if it is needed after further reading, as the view may point into
// m_scratch, which later strings reuse.
JsonResult<std::optional<std::string_view>> JsonReader::next_key() {
    SONDREL_ASSERT(!m_first_flags.empty(), "json object open before its keys are read");
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing an object"));
    char c = m_text[m_pos];
    if (c == '}') {
        ++m_pos;
        leave();
        return std::optional<std::string_view>{};
    }
    // The first key must come without a comma, so {,"a":1} fails here; later keys need one.
    if (m_first_flags.back() != '\0') {
        m_first_flags.back() = '\0';
        if (c != '"') return std::unexpected(error_here("key must be a string"));
    } else if (c == ',') {
        ++m_pos;
        if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
        c = m_text[m_pos];
        // Tested apart from the next check so that {"a":1,} is reported as a trailing comma, at
        // the brace.
        if (c == '}') return std::unexpected(error_here("trailing comma"));
        if (c != '"') return std::unexpected(error_here("key must be a string"));
    } else {
        return std::unexpected(error_here("expected `,` or `}`"));
    }
    auto key = parse_string_body(m_scratch, true);
    if (!key) return std::unexpected(std::move(key).error());
    auto colon = colon_after_key();
    if (!colon) return std::unexpected(std::move(colon).error());
    return std::optional<std::string_view>{*key};
}

JsonResult<void> JsonReader::colon_after_key() {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing an object"));
    if (m_text[m_pos] != ':') return std::unexpected(error_here("expected `:`"));
    ++m_pos;
    return {};
}

// Needs whitespace to be skipped already and a byte to stand at m_pos, as it looks there without a
// bounds check.
JsonResult<void> JsonReader::skip_key() {
    if (m_text[m_pos] != '"') return std::unexpected(error_here("key must be a string"));
    auto key = skip_string();
    if (!key) return key;
    return colon_after_key();
}

// On true, m_pos stands at the first byte of the element, which the caller must read or skip
// before the next call. False means the closing bracket was consumed and the array left.
JsonResult<bool> JsonReader::next_element() {
    SONDREL_ASSERT(!m_first_flags.empty(), "json array open before its elements are read");
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a list"));
    const char c = m_text[m_pos];
    if (c == ']') {
        ++m_pos;
        leave();
        return false;
    }
    if (m_first_flags.back() != '\0') {
        m_first_flags.back() = '\0';
        // What stands here isn't checked: for [,1] this returns true, and reading the element then
        // fails with "expected value".
        return true;
    }
    if (c != ',') return std::unexpected(error_here("expected `,` or `]`"));
    ++m_pos;
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (m_text[m_pos] == ']') return std::unexpected(error_here("trailing comma"));
    return true;
}

// For a caller that has read as many elements as it wants and allows no more. After two elements,
// [1,2] closes normally, [1,2,] is a trailing comma and [1,2,3] is trailing characters, reported
// at the 3.
JsonResult<void> JsonReader::end_array_exactly() {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a list"));
    const char c = m_text[m_pos];
    if (c == ']') {
        ++m_pos;
        leave();
        return {};
    }
    if (c == ',') {
        ++m_pos;
        if (skip_whitespace() && m_text[m_pos] == ']') {
            return std::unexpected(error_here("trailing comma"));
        }
    }
    return std::unexpected(error_here("trailing characters"));
}

// Call this after the outermost value; only whitespace may follow it.
JsonResult<void> JsonReader::finish() {
    if (skip_whitespace()) return std::unexpected(error_here("trailing characters"));
    return {};
}

// --- whole values ---

JsonResult<nlohmann::ordered_json> JsonReader::read_json_value() {
    return read_json_value_inner();
}

JsonResult<nlohmann::ordered_json> JsonReader::read_json_value_inner() {
    // Recursion here is bounded by the nesting budget.
    auto kind = peek_kind();
    if (!kind) return std::unexpected(std::move(kind).error());
    switch (*kind) {
        case JsonKind::Null: {
            auto literal = parse_literal("null");
            if (!literal) return std::unexpected(std::move(literal).error());
            return nlohmann::ordered_json(nullptr);
        }
        case JsonKind::Bool: {
            auto value = read_bool();
            if (!value) return std::unexpected(std::move(value).error());
            return nlohmann::ordered_json(*value);
        }
        case JsonKind::Number: {
            auto number = parse_number();
            if (!number) return std::unexpected(std::move(number).error());
            switch (number->type) {
                case JsonNumber::Type::Unsigned:
                    return nlohmann::ordered_json(number->u);
                case JsonNumber::Type::Signed:
                    return nlohmann::ordered_json(number->i);
                case JsonNumber::Type::Float:
                    break;
            }
            // Reached only for a float, the one number type that breaks out of the switch. Whole
            // numbers keep their signed or unsigned 64-bit form and lose no digits to a double.
            return nlohmann::ordered_json(number->f);
        }
        case JsonKind::String: {
            auto text = read_string();
            if (!text) return std::unexpected(std::move(text).error());
            return nlohmann::ordered_json(std::move(*text));
        }
        case JsonKind::Array: {
            auto begun = begin_array();
            if (!begun) return std::unexpected(std::move(begun).error());
            auto array = nlohmann::ordered_json::array();
            while (true) {
                auto more = next_element();
                if (!more) return std::unexpected(std::move(more).error());
                if (!*more) return array;
                auto element = read_json_value_inner();
                if (!element) return element;
                array.push_back(std::move(*element));
            }
        }
        case JsonKind::Object: {
            auto begun = begin_object();
            if (!begun) return std::unexpected(std::move(begun).error());
            auto object = nlohmann::ordered_json::object();
            while (true) {
                auto key = next_key();
                if (!key) return std::unexpected(std::move(key).error());
                if (!*key) return object;
                // Copied before the member is read, since that read may reuse the buffer the key
                // points into.
                std::string name(**key);
                auto member = read_json_value_inner();
                if (!member) return member;
                // For a repeated key the last value wins and the first position stays:
                // {"a":1,"b":2,"a":3} gives a = 3, then b = 2.
                object[name] = std::move(*member);
            }
        }
    }
    internal_assertion("json kind handled");
}

// Steps over one value of any size while still checking its syntax. For [1,{"a":2}] it enters the
// array, skips 1, finds a comma, enters the object past its key, skips 2, then closes both
// brackets and stops. The depth budget and the flags aren't touched, so nesting skipped here
// doesn't count towards the limit.
JsonResult<void> JsonReader::skip_value() {
    // Iterative: `open` holds the brackets of the containers entered so far, so no input can
    // exhaust the stack however deep it nests.
    std::string open;
    while (true) {
        auto entered = skip_or_enter_value(open);
        if (!entered) return std::unexpected(std::move(entered).error());
        if (*entered) continue;
        auto value_due = close_skipped_containers(open);
        if (!value_due) return std::unexpected(std::move(value_due).error());
        if (!*value_due) return {};
    }
}

// Returns true when a container was entered and its first value comes next, and false when a
// complete value lies behind m_pos.
JsonResult<bool> JsonReader::skip_or_enter_value(std::string& open) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    JsonResult<void> skipped;
    switch (c) {
        case '"':
            skipped = skip_string();
            break;
        case 'n':
            skipped = parse_literal("null");
            break;
        case 't':
            skipped = parse_literal("true");
            break;
        case 'f':
            skipped = parse_literal("false");
            break;
        case '[':
            ++m_pos;
            if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a list"));
            // An empty container is finished on the spot, because entering one promises that a
            // value follows.
            if (m_text[m_pos] == ']') {
                ++m_pos;
                return false;
            }
            open.push_back('[');
            return true;
        case '{':
            ++m_pos;
            if (!skip_whitespace()) {
                return std::unexpected(eof_error("EOF while parsing an object"));
            }
            if (m_text[m_pos] == '}') {
                ++m_pos;
                return false;
            }
            // The key goes first, so that the caller's loop finds a value next in objects just as
            // in arrays.
            skipped = skip_key();
            if (!skipped) return std::unexpected(std::move(skipped).error());
            open.push_back('{');
            return true;
        default:
            if (c != '-' && !is_digit(c)) return std::unexpected(error_here("expected value"));
            skipped = skip_number();
    }
    if (!skipped) return std::unexpected(std::move(skipped).error());
    return false;
}

// Runs after a complete value. It closes as many containers as end here, so "]}]" is handled in
// one call. True means a comma was read and another value must follow; false means the outermost
// container is closed, or there was none.
JsonResult<bool> JsonReader::close_skipped_containers(std::string& open) {
    while (!open.empty()) {
        const bool in_array = open.back() == '[';
        if (!skip_whitespace()) {
            return std::unexpected(
                eof_error(in_array ? "EOF while parsing a list" : "EOF while parsing an object"));
        }
        const char next = m_text[m_pos];
        if (next == (in_array ? ']' : '}')) {
            ++m_pos;
            open.pop_back();
            continue;
        }
        if (next != ',') {
            return std::unexpected(
                error_here(in_array ? "expected `,` or `]`" : "expected `,` or `}`"));
        }
        ++m_pos;
        if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
        if (m_text[m_pos] == (in_array ? ']' : '}')) {
            return std::unexpected(error_here("trailing comma"));
        }
        // In an object the comma is followed by a key, which must be passed before the next value.
        if (!in_array) {
            auto key = skip_key();
            if (!key) return std::unexpected(std::move(key).error());
        }
        return true;
    }
    return false;
}

}  // namespace sondrel
