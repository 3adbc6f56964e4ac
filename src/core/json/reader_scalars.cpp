// The scalar half of the JSON reader: strings, numbers and literals.

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/json/json_chars.hpp"
#include "core/json/reader.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {

using json_chars::is_digit;

namespace {

// Bytes that end the plain run of a string: the closing quote, a backslash or a control character.
constexpr auto kStringStops = [] {
    // Bytes of 0x80 and above are not stops, so multi-byte characters pass through a plain run
    // untouched and are checked as UTF-8 later.
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// The cast matters: where char is signed, a byte such as 0xC3 would otherwise be a negative index.
constexpr bool is_string_stop(char c) {
    return kStringStops[static_cast<unsigned char>(c)];
}

// Gives -1 for a character that is no hex digit; parse_hex4 tells a bad escape by the negative
// result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes. Surrogates must not reach it, and parse_string_body
// has refused or joined them before the call. For example 0x20AC takes the three-byte branch and
// gives E2 82 AC.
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

// The character a one-letter escape stands for; 0 when `escape` is not one of them.
constexpr char simple_escape_value(char escape) {
    // Zero is free to mean "none" because no one-letter escape yields a NUL. The letter u also
    // lands in the default branch, so callers test for it afterwards.
    switch (escape) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

constexpr std::string_view kControlInString =
    "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

// --- scalars ---

JsonResult<void> JsonReader::parse_literal(std::string_view word) {
    // The position advances with each matching character, so an error stands at the first wrong
    // one: "nulx" fails at the x, "nul" at the end of the text. What follows the word is not
    // looked at; it is left for the next call.
    for (char expected : word) {
        if (m_pos >= m_text.size()) return std::unexpected(eof_error("EOF while parsing a value"));
        if (m_text[m_pos] != expected) return std::unexpected(error_here("expected ident"));
        ++m_pos;
    }
    return {};
}

JsonError JsonReader::eof_in_string() {
    m_pos = m_text.size();
    return eof_error("EOF while parsing a string");
}

// The four hex digits of a \u escape from `pos`, which ends past them.
JsonResult<char32_t> JsonReader::parse_hex4(std::size_t& pos) {
    // Four digits give at most 0xFFFF, so the value cannot overflow. "00e9" builds 0, 0, 14, 233.
    // `pos` belongs to the caller, and m_pos moves only when the text runs out.
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= m_text.size()) return std::unexpected(eof_in_string());
        const int digit = hex_value(m_text[pos]);
        if (digit < 0) return std::unexpected(error_at(pos, "invalid escape"));
        value = value * 16 + static_cast<char32_t>(digit);
        ++pos;
    }
    return value;
}

// Takes one of two paths. A string without escapes comes back as a view into the text itself, and
// `scratch` is left alone. Otherwise the decoded string is built in `scratch` and the view points
// there, so it lasts only until `scratch` changes again.
JsonResult<std::string_view> JsonReader::parse_string_body(std::string& scratch,
                                                           bool validate_utf8) {
    SONDREL_ASSERT(m_pos < m_text.size() && m_text[m_pos] == '"', "string starts at a quote");
    const std::size_t size = m_text.size();
    std::size_t pos = m_pos + 1;
    const std::size_t start = pos;
    // Any byte with its top bit set means the text needs a UTF-8 check at the end.
    unsigned char high_bits = 0;
    while (pos < size && !is_string_stop(m_text[pos]))
        high_bits |= static_cast<unsigned char>(m_text[pos++]);
    if (pos >= size) return std::unexpected(eof_in_string());
    std::string_view result;
    if (m_text[pos] == '"') {
        result = m_text.substr(start, pos - start);
        m_pos = pos + 1;
    } else {
        // The plain run before the first stop is kept. The loop then starts on that stop, so its
        // first run is empty and it goes straight to handling the stop byte.
        scratch.assign(m_text.substr(start, pos - start));
        while (true) {
            const std::size_t run_start = pos;
            while (pos < size && !is_string_stop(m_text[pos])) {
                high_bits |= static_cast<unsigned char>(m_text[pos++]);
            }
            scratch.append(m_text.substr(run_start, pos - run_start));
            if (pos >= size) return std::unexpected(eof_in_string());
            const char c = m_text[pos];
            if (c == '"') {
                m_pos = pos + 1;
                break;
            }
            // A stop that is neither a quote nor a backslash can only be a control character, by
            // the way kStringStops is filled.
            if (c != '\\') return std::unexpected(error_at(pos, std::string(kControlInString)));
            ++pos;
            if (pos >= size) return std::unexpected(eof_in_string());
            const char escape = m_text[pos++];
            if (const char plain = simple_escape_value(escape)) {
                scratch.push_back(plain);
                continue;
            }
            // `pos` is already past the escape letter, so stepping back one puts the error on the
            // letter itself.
            if (escape != 'u') return std::unexpected(error_at(pos - 1, "invalid escape"));
            auto code = parse_hex4(pos);
            if (!code) return std::unexpected(std::move(code).error());
            char32_t cp = *code;
            // A low surrogate has meaning only as the second half of a pair, which is consumed
            // below, so one met here has no partner.
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return std::unexpected(error_at(pos - 1, "invalid unicode code point"));
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (pos + 1 >= size || m_text[pos] != '\\' || m_text[pos + 1] != 'u') {
                    return std::unexpected(
                        error_at(pos - 1, "lone leading surrogate in hex escape"));
                }
                pos += 2;
                auto low = parse_hex4(pos);
                if (!low) return std::unexpected(std::move(low).error());
                if (*low < 0xDC00 || *low > 0xDFFF) {
                    return std::unexpected(
                        error_at(pos - 1, "lone leading surrogate in hex escape"));
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            }
            append_utf8(scratch, cp);
        }
        // The view is taken only after the last append, since growing `scratch` could move its
        // buffer.
        result = scratch;
    }
    // `high_bits` gathers raw bytes of the text only. Characters decoded from escapes need no
    // check because append_utf8 writes them well formed, so pure ASCII text skips this step. m_pos
    // is past the closing quote by now, and the error points at that quote.
    if (validate_utf8 && (high_bits & 0x80) != 0) {
        if (!is_valid_utf8(result)) {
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
        if (pos >= size) return std::unexpected(eof_in_string());
        const char c = m_text[pos];
        if (c == '"') {
            m_pos = pos + 1;
            return {};
        }
        if (c != '\\') return std::unexpected(error_at(pos, std::string(kControlInString)));
        ++pos;
        if (pos >= size) return std::unexpected(eof_in_string());
        const char escape = m_text[pos++];
        if (simple_escape_value(escape) != 0) continue;
        if (escape != 'u') return std::unexpected(error_at(pos - 1, "invalid escape"));
        auto code = parse_hex4(pos);
        if (!code) return std::unexpected(std::move(code).error());
    }
}

// Checks the JSON number grammar and moves m_pos past the number without converting it. The caller
// must stand on a character, since the first one is read without a bounds check. Scanning stops at
// the first character that cannot continue the number, so in "12]" the bracket stays for the next
// call.
JsonResult<void> JsonReader::skip_number() {
    const std::size_t size = m_text.size();
    // Moves the reader to where the number broke off. "1." fails as an end of text, "1.x" as an
    // invalid number at the x.
    auto eof_or_invalid = [&](std::size_t pos) {
        m_pos = std::min(pos, size);
        return pos >= size ? eof_error("EOF while parsing a value")
                           : error_at(pos, "invalid number");
    };
    std::size_t pos = m_pos;
    if (m_text[pos] == '-') ++pos;
    if (pos >= size || !is_digit(m_text[pos])) return std::unexpected(eof_or_invalid(pos));
    // A leading zero must stand alone before a fraction or an exponent: "0.5" passes, "01" is
    // refused at the 1.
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

// Lets skip_number check the grammar first, so the conversions below may assume a nonempty text
// with digits where they expect them. Whole numbers are tried as 64-bit integers; those that do
// not fit fall through to the floating-point path.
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
            // Tests before multiplying, so `magnitude` never wraps. With 1844674407370955161 held,
            // a next digit 5 gives a limit of 1844674407370955161 and fits exactly; a 6 lowers the
            // limit by one and overflows.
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
            // The lowest int64_t has no positive counterpart, so it is named directly instead of
            // being negated.
            number.i = magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
            return number;
        }
    }
    number.type = JsonNumber::Type::Float;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars gives this one code for values both too large and too small and leaves `value`
    // unset, so the two must be told apart by hand.
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the first significant digit.
        const std::size_t exp_at = digits.find_first_of("eE");
        const std::string_view mantissa = digits.substr(0, exp_at);
        std::int64_t exponent = 0;
        if (exp_at != std::string_view::npos) {
            std::string_view e = digits.substr(exp_at + 1);
            const bool e_negative = !e.empty() && e.front() == '-';
            if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
            // The cap keeps a very long exponent from overflowing the sum.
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
        // Values out of range lie far from 1 on either side, so the sign of the sum is enough.
        // "1e400" gives 1 + 400 and is refused; "0.001e-400" gives -2 - 400 and becomes zero,
        // keeping its minus sign if it has one.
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

// Looks at the first character before parsing, so a string or a map gives a type error, while "-x"
// counts as a number and fails in skip_number.
JsonResult<JsonNumber> JsonReader::read_number(std::string_view expected) {
    if (!skip_whitespace()) return std::unexpected(eof_error("EOF while parsing a value"));
    const char c = m_text[m_pos];
    if (c != '-' && !is_digit(c)) return std::unexpected(invalid_type(expected));
    return parse_number();
}

namespace {

// Narrows a parsed number to T. The number is already consumed when a range or type error is
// built, so that error stands just after it. For u32, 4294967296 is refused as an invalid value.
template <class T>
JsonResult<T> read_whole_number(JsonReader& reader, std::string_view expected) {
    auto read = reader.read_number(expected);
    if (!read) return std::unexpected(std::move(read).error());
    const JsonNumber& number = *read;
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
            // An unsigned T can still accept this case, because "-0" arrives as a signed zero. The
            // other branch has no range check and relies on int64_t being the only signed T used.
            if constexpr (std::is_unsigned_v<T>) {
                if (number.i < 0) return std::unexpected(out_of_range(number.i));
                return static_cast<T>(number.i);
            } else {
                return static_cast<T>(number.i);
            }
        case JsonNumber::Type::Float:
            break;
    }
    // Refuses floating point whatever its value, so 1.0 and 1e3 fail, as do whole numbers too
    // large for 64 bits.
    return std::unexpected(reader.error_here(fmt::format(
        "invalid type: floating point `{}`, expected {}", float_text(number.f), expected)));
}

}  // namespace

JsonResult<std::uint64_t> JsonReader::read_u64(std::string_view expected) {
    return read_whole_number<std::uint64_t>(*this, expected);
}

JsonResult<std::uint32_t> JsonReader::read_u32(std::string_view expected) {
    return read_whole_number<std::uint32_t>(*this, expected);
}

JsonResult<std::int64_t> JsonReader::read_i64(std::string_view expected) {
    return read_whole_number<std::int64_t>(*this, expected);
}

// Accepts integers too. Above 2^53 the conversion may round: 9007199254740993 becomes
// 9007199254740992.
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
    // The first letter settles the type, so a misspelt word such as "trve" fails as a bad literal,
    // not as a wrong type.
    auto literal = parse_literal(c == 't' ? "true" : "false");
    if (!literal) return std::unexpected(std::move(literal).error());
    return c == 't';
}

JsonResult<bool> JsonReader::skip_null() {
    // The end of the text counts as "no null" here, which leaves the error to the read that
    // follows.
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
    // Copies the text, because the view may point into m_scratch, which a later read overwrites.
    return std::string(*text);
}

}  // namespace sondrel
