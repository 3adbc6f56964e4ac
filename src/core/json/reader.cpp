#include "core/json/reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

constexpr bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end the plain run of a string: the closing quote, a backslash or a control character.
constexpr auto kStringStops = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

constexpr bool is_string_stop(char c) {
    return kStringStops[static_cast<unsigned char>(c)];
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr std::string_view kControlInString =
    "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

std::string JsonError::message() const {
    return fmt::format("{} at line {} column {}", problem, line, column);
}

std::string describe_string_value(std::string_view text) {
    std::string out = "string \"";
    for (char c : text) {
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

JsonError JsonReader::eof_error(std::string problem) const {
    return error_at(m_text.size(), std::move(problem));
}

JsonError JsonReader::error_here(std::string problem) const {
    return error_at(m_pos, std::move(problem));
}

JsonError JsonReader::missing_field(std::string_view key) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1, fmt::format("missing field `{}`", key));
}

JsonError JsonReader::duplicate_field(std::string_view key) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1, fmt::format("duplicate field `{}`", key));
}

JsonError JsonReader::invalid_length(std::size_t held, std::string_view expected) const {
    return error_at(m_pos == 0 ? 0 : m_pos - 1,
                    fmt::format("invalid length {}, expected {}", held, expected));
}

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
    return error_at(start, fmt::format("invalid type: {}, expected {}", found, expected));
}

bool JsonReader::skip_whitespace() {
    while (m_pos < m_text.size() && is_whitespace(m_text[m_pos])) ++m_pos;
    return m_pos < m_text.size();
}

// --- containers ---

JsonResult<JsonKind> JsonReader::peek_kind() {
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

JsonResult<void> JsonReader::enter(std::string_view expected, char open) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (m_text[m_pos] != open) return std::unexpected(invalid_type(expected));
    if (m_remaining_depth <= 1) return std::unexpected(error_here("recursion limit exceeded"));
    --m_remaining_depth;
    ++m_pos;
    m_first_flags.push_back('\1');
    return {};
}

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

JsonResult<RecordForm> JsonReader::begin_record(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    if (c != '{' && c != '[') return std::unexpected(invalid_type(expected));
    auto entered = enter(expected, c);
    if (!entered) return std::unexpected(std::move(entered).error());
    return c == '{' ? RecordForm::Object : RecordForm::Array;
}

JsonResult<std::optional<std::string_view>> JsonReader::next_key() {
    SONDREL_ASSERT(!m_first_flags.empty(), "json object open before its keys are read");
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing an object"));
    char c = m_text[m_pos];
    if (c == '}') {
        ++m_pos;
        leave();
        return std::optional<std::string_view>{};
    }
    if (m_first_flags.back() != '\0') {
        m_first_flags.back() = '\0';
        if (c != '"') return std::unexpected(error_here("key must be a string"));
    } else if (c == ',') {
        ++m_pos;
        if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
        c = m_text[m_pos];
        if (c == '}') return std::unexpected(error_here("trailing comma"));
        if (c != '"') return std::unexpected(error_here("key must be a string"));
    } else {
        return std::unexpected(error_here("expected `,` or `}`"));
    }
    auto key = parse_string_body(m_scratch, true);
    if (!key) return std::unexpected(std::move(key).error());
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing an object"));
    if (m_text[m_pos] != ':') return std::unexpected(error_here("expected `:`"));
    ++m_pos;
    return std::optional<std::string_view>{*key};
}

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
        return true;
    }
    if (c != ',') return std::unexpected(error_here("expected `,` or `]`"));
    ++m_pos;
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (m_text[m_pos] == ']') return std::unexpected(error_here("trailing comma"));
    return true;
}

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

JsonResult<void> JsonReader::finish() {
    if (skip_whitespace()) return std::unexpected(error_here("trailing characters"));
    return {};
}

// --- scalars ---

JsonResult<void> JsonReader::parse_literal(std::string_view word) {
    for (char expected : word) {
        if (m_pos >= m_text.size()) return std::unexpected(eof_error("EOF while parsing a value"));
        if (m_text[m_pos] != expected) return std::unexpected(error_here("expected ident"));
        ++m_pos;
    }
    return {};
}

JsonResult<std::string_view> JsonReader::parse_string_body(std::string& scratch,
                                                           bool validate_utf8) {
    SONDREL_ASSERT(m_pos < m_text.size() && m_text[m_pos] == '"', "string starts at a quote");
    const std::size_t size = m_text.size();
    std::size_t pos = m_pos + 1;
    const std::size_t start = pos;
    while (pos < size && !is_string_stop(m_text[pos])) ++pos;
    if (pos >= size) {
        m_pos = size;
        return std::unexpected(eof_error("EOF while parsing a string"));
    }
    std::string_view result;
    if (m_text[pos] == '"') {
        result = m_text.substr(start, pos - start);
        m_pos = pos + 1;
    } else {
        scratch.assign(m_text.substr(start, pos - start));
        while (true) {
            const std::size_t run_start = pos;
            while (pos < size && !is_string_stop(m_text[pos])) ++pos;
            scratch.append(m_text.substr(run_start, pos - run_start));
            if (pos >= size) {
                m_pos = size;
                return std::unexpected(eof_error("EOF while parsing a string"));
            }
            const char c = m_text[pos];
            if (c == '"') {
                m_pos = pos + 1;
                break;
            }
            if (c != '\\') return std::unexpected(error_at(pos, std::string(kControlInString)));
            ++pos;
            if (pos >= size) {
                m_pos = size;
                return std::unexpected(eof_error("EOF while parsing a string"));
            }
            const char escape = m_text[pos++];
            switch (escape) {
                case '"':
                    scratch.push_back('"');
                    break;
                case '\\':
                    scratch.push_back('\\');
                    break;
                case '/':
                    scratch.push_back('/');
                    break;
                case 'b':
                    scratch.push_back('\b');
                    break;
                case 'f':
                    scratch.push_back('\f');
                    break;
                case 'n':
                    scratch.push_back('\n');
                    break;
                case 'r':
                    scratch.push_back('\r');
                    break;
                case 't':
                    scratch.push_back('\t');
                    break;
                case 'u': {
                    auto read_hex = [&]() -> JsonResult<char32_t> {
                        char32_t value = 0;
                        for (int i = 0; i < 4; ++i) {
                            if (pos >= size) {
                                m_pos = size;
                                return std::unexpected(eof_error("EOF while parsing a string"));
                            }
                            const int digit = hex_value(m_text[pos]);
                            if (digit < 0) return std::unexpected(error_at(pos, "invalid escape"));
                            value = value * 16 + static_cast<char32_t>(digit);
                            ++pos;
                        }
                        return value;
                    };
                    auto code = read_hex();
                    if (!code) return std::unexpected(std::move(code).error());
                    char32_t cp = *code;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return std::unexpected(error_at(pos - 1, "invalid unicode code point"));
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (pos + 1 >= size || m_text[pos] != '\\' || m_text[pos + 1] != 'u') {
                            return std::unexpected(
                                error_at(pos - 1, "lone leading surrogate in hex escape"));
                        }
                        pos += 2;
                        auto low = read_hex();
                        if (!low) return std::unexpected(std::move(low).error());
                        if (*low < 0xDC00 || *low > 0xDFFF) {
                            return std::unexpected(
                                error_at(pos - 1, "lone leading surrogate in hex escape"));
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(scratch, cp);
                    break;
                }
                default:
                    return std::unexpected(error_at(pos - 1, "invalid escape"));
            }
        }
        result = scratch;
    }
    if (validate_utf8) {
        const bool ascii = std::all_of(result.begin(), result.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii && !is_valid_utf8(result)) {
            return std::unexpected(error_at(m_pos - 1, "invalid unicode code point"));
        }
    }
    return result;
}

JsonResult<void> JsonReader::skip_string() {
    const std::size_t size = m_text.size();
    std::size_t pos = m_pos + 1;
    while (true) {
        while (pos < size && !is_string_stop(m_text[pos])) ++pos;
        if (pos >= size) {
            m_pos = size;
            return std::unexpected(eof_error("EOF while parsing a string"));
        }
        const char c = m_text[pos];
        if (c == '"') {
            m_pos = pos + 1;
            return {};
        }
        if (c != '\\') return std::unexpected(error_at(pos, std::string(kControlInString)));
        ++pos;
        if (pos >= size) {
            m_pos = size;
            return std::unexpected(eof_error("EOF while parsing a string"));
        }
        const char escape = m_text[pos++];
        switch (escape) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                for (int i = 0; i < 4; ++i, ++pos) {
                    if (pos >= size) {
                        m_pos = size;
                        return std::unexpected(eof_error("EOF while parsing a string"));
                    }
                    if (hex_value(m_text[pos]) < 0) {
                        return std::unexpected(error_at(pos, "invalid escape"));
                    }
                }
                break;
            default:
                return std::unexpected(error_at(pos - 1, "invalid escape"));
        }
    }
}

JsonResult<void> JsonReader::skip_number() {
    const std::size_t size = m_text.size();
    auto eof_or_invalid = [&](std::size_t pos) {
        m_pos = std::min(pos, size);
        return pos >= size ? eof_error("EOF while parsing a value")
                           : error_at(pos, "invalid number");
    };
    std::size_t pos = m_pos;
    if (m_text[pos] == '-') ++pos;
    if (pos >= size || !is_digit(m_text[pos])) return std::unexpected(eof_or_invalid(pos));
    if (m_text[pos] == '0') {
        ++pos;
        if (pos < size && is_digit(m_text[pos])) return std::unexpected(eof_or_invalid(pos));
    } else {
        while (pos < size && is_digit(m_text[pos])) ++pos;
    }
    if (pos < size && m_text[pos] == '.') {
        ++pos;
        if (pos >= size || !is_digit(m_text[pos])) return std::unexpected(eof_or_invalid(pos));
        while (pos < size && is_digit(m_text[pos])) ++pos;
    }
    if (pos < size && (m_text[pos] == 'e' || m_text[pos] == 'E')) {
        ++pos;
        if (pos < size && (m_text[pos] == '+' || m_text[pos] == '-')) ++pos;
        if (pos >= size || !is_digit(m_text[pos])) return std::unexpected(eof_or_invalid(pos));
        while (pos < size && is_digit(m_text[pos])) ++pos;
    }
    m_pos = pos;
    return {};
}

JsonResult<JsonNumber> JsonReader::parse_number() {
    const std::size_t start = m_pos;
    auto scanned = skip_number();
    if (!scanned) return std::unexpected(std::move(scanned).error());
    const std::string_view text = m_text.substr(start, m_pos - start);
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    const bool whole = digits.find_first_of(".eE") == std::string_view::npos;

    JsonNumber number;
    if (whole) {
        std::uint64_t magnitude = 0;
        bool overflow = false;
        for (char c : digits) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
        if (!overflow && !negative) {
            number.type = JsonNumber::Type::Unsigned;
            number.u = magnitude;
            return number;
        }
        if (!overflow && magnitude <= kMostNegative) {
            number.type = JsonNumber::Type::Signed;
            number.i = magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
            return number;
        }
    }
    number.type = JsonNumber::Type::Float;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the first significant digit.
        const std::size_t exp_at = digits.find_first_of("eE");
        const std::string_view mantissa = digits.substr(0, exp_at);
        std::int64_t exponent = 0;
        if (exp_at != std::string_view::npos) {
            std::string_view e = digits.substr(exp_at + 1);
            const bool e_negative = !e.empty() && e.front() == '-';
            if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
            for (char c : e)
                exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
            if (e_negative) exponent = -exponent;
        }
        const std::size_t point = mantissa.find('.');
        const std::string_view integer = mantissa.substr(0, point);
        const std::size_t first_nonzero = integer.find_first_not_of('0');
        std::int64_t magnitude = 0;
        if (first_nonzero != std::string_view::npos) {
            magnitude = static_cast<std::int64_t>(integer.size() - first_nonzero);
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            const std::size_t zeros = fraction.find_first_not_of('0');
            magnitude = zeros == std::string_view::npos ? -1'000'000'000
                                                        : -static_cast<std::int64_t>(zeros);
        }
        if (magnitude + exponent > 0)
            return std::unexpected(error_at(m_pos - 1, "number out of range"));
        value = negative ? -0.0 : 0.0;
    } else {
        SONDREL_ASSERT(ec == std::errc{} && end == text.data() + text.size(),
                       "a scanned json number converts");
    }
    number.f = value;
    return number;
}

JsonResult<JsonNumber> JsonReader::read_number(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    if (c != '-' && !is_digit(c)) return std::unexpected(invalid_type(expected));
    return parse_number();
}

namespace {

template <class T>
JsonResult<T> whole_number_as(JsonReader& reader, const JsonNumber& number,
                              std::string_view expected) {
    auto out_of_range = [&](auto value) {
        return reader.error_here(
            fmt::format("invalid value: integer `{}`, expected {}", value, expected));
    };
    switch (number.type) {
        case JsonNumber::Type::Unsigned:
            if (number.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return std::unexpected(out_of_range(number.u));
            }
            return static_cast<T>(number.u);
        case JsonNumber::Type::Signed:
            if constexpr (std::is_unsigned_v<T>) {
                if (number.i < 0) return std::unexpected(out_of_range(number.i));
                return static_cast<T>(number.i);
            } else {
                return static_cast<T>(number.i);
            }
        case JsonNumber::Type::Float:
            break;
    }
    return std::unexpected(reader.error_here(fmt::format(
        "invalid type: floating point `{}`, expected {}", float_text(number.f), expected)));
}

}  // namespace

JsonResult<std::uint64_t> JsonReader::read_u64(std::string_view expected) {
    auto number = read_number(expected);
    if (!number) return std::unexpected(std::move(number).error());
    return whole_number_as<std::uint64_t>(*this, *number, expected);
}

JsonResult<std::uint32_t> JsonReader::read_u32(std::string_view expected) {
    auto number = read_number(expected);
    if (!number) return std::unexpected(std::move(number).error());
    return whole_number_as<std::uint32_t>(*this, *number, expected);
}

JsonResult<std::int64_t> JsonReader::read_i64(std::string_view expected) {
    auto number = read_number(expected);
    if (!number) return std::unexpected(std::move(number).error());
    return whole_number_as<std::int64_t>(*this, *number, expected);
}

JsonResult<double> JsonReader::read_f64(std::string_view expected) {
    auto number = read_number(expected);
    if (!number) return std::unexpected(std::move(number).error());
    switch (number->type) {
        case JsonNumber::Type::Unsigned:
            return static_cast<double>(number->u);
        case JsonNumber::Type::Signed:
            return static_cast<double>(number->i);
        case JsonNumber::Type::Float:
            break;
    }
    return number->f;
}

JsonResult<bool> JsonReader::read_bool(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    if (c != 't' && c != 'f') return std::unexpected(invalid_type(expected));
    auto literal = parse_literal(c == 't' ? "true" : "false");
    if (!literal) return std::unexpected(std::move(literal).error());
    return c == 't';
}

JsonResult<bool> JsonReader::skip_null() {
    if (!skip_whitespace() || m_text[m_pos] != 'n') return false;
    auto literal = parse_literal("null");
    if (!literal) return std::unexpected(std::move(literal).error());
    return true;
}

JsonResult<std::string> JsonReader::read_string(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (m_text[m_pos] != '"') return std::unexpected(invalid_type(expected));
    auto text = parse_string_body(m_scratch, true);
    if (!text) return std::unexpected(std::move(text).error());
    return std::string(*text);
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
                std::string name(**key);
                auto member = read_json_value_inner();
                if (!member) return member;
                object[name] = std::move(*member);
            }
        }
    }
    internal_assertion("json kind handled");
}

JsonResult<void> JsonReader::skip_value() {
    // Iterative: `open` holds the brackets of the containers entered so far, so no input can
    // exhaust the stack however deep it nests.
    std::string open;
    while (true) {
        // A value is due.
        if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
        const char c = m_text[m_pos];
        bool entered = false;
        switch (c) {
            case '"': {
                auto skipped = skip_string();
                if (!skipped) return skipped;
                break;
            }
            case 'n': {
                auto literal = parse_literal("null");
                if (!literal) return literal;
                break;
            }
            case 't': {
                auto literal = parse_literal("true");
                if (!literal) return literal;
                break;
            }
            case 'f': {
                auto literal = parse_literal("false");
                if (!literal) return literal;
                break;
            }
            case '[':
                ++m_pos;
                if (!skip_whitespace())
                    return std::unexpected(eof_error("EOF while parsing a list"));
                if (m_text[m_pos] == ']') {
                    ++m_pos;
                } else {
                    open.push_back('[');
                    entered = true;
                }
                break;
            case '{':
                ++m_pos;
                if (!skip_whitespace()) {
                    return std::unexpected(eof_error("EOF while parsing an object"));
                }
                if (m_text[m_pos] == '}') {
                    ++m_pos;
                    break;
                }
                if (m_text[m_pos] != '"')
                    return std::unexpected(error_here("key must be a string"));
                {
                    auto key = skip_string();
                    if (!key) return key;
                }
                if (!skip_whitespace()) {
                    return std::unexpected(eof_error("EOF while parsing an object"));
                }
                if (m_text[m_pos] != ':') return std::unexpected(error_here("expected `:`"));
                ++m_pos;
                open.push_back('{');
                entered = true;
                break;
            default: {
                if (c != '-' && !is_digit(c)) return std::unexpected(error_here("expected value"));
                auto skipped = skip_number();
                if (!skipped) return skipped;
            }
        }
        if (entered) continue;

        // A value is complete: close containers until one wants another member.
        bool want_value = false;
        while (!open.empty() && !want_value) {
            const bool in_array = open.back() == '[';
            if (!skip_whitespace()) {
                return std::unexpected(eof_error(in_array ? "EOF while parsing a list"
                                                          : "EOF while parsing an object"));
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
            const char after = m_text[m_pos];
            if (after == (in_array ? ']' : '}'))
                return std::unexpected(error_here("trailing comma"));
            if (!in_array) {
                if (after != '"') return std::unexpected(error_here("key must be a string"));
                auto key = skip_string();
                if (!key) return key;
                if (!skip_whitespace()) {
                    return std::unexpected(eof_error("EOF while parsing an object"));
                }
                if (m_text[m_pos] != ':') return std::unexpected(error_here("expected `:`"));
                ++m_pos;
            }
            want_value = true;
        }
        if (!want_value) return {};
    }
}

}  // namespace sondrel
