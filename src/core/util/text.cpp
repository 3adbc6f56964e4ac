/*
 * Decodes UTF-8 one character at a time to trim, check, repair and lower-case text, and to show
 * paths. The loops share one decoder, which reports how many bytes to step over even where the
 * input is invalid, so each caller decides whether to keep, replace or reject those bytes.
 * Lower-casing also needs a case table from the C library, loaded at first use, and an encoder to
 * write the mapped characters back.
 */
#include "core/util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <optional>
#include <stdexcept>

namespace sondrel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `pos`, or the length of the maximal invalid subpart to
// replace (negated). Follows the Unicode "maximal subpart" practice.
struct Decoded {
    char32_t code = 0;
    // Positive for invalid input too, so a loop that adds it moves forward; `valid` alone tells
    // the two cases apart.
    std::size_t length = 0;
    bool valid = false;
};

// `pos` must lie inside `s`. For E2 82 AC the lead byte gives 2, then (2 << 6) | 02 is 82, and (82
// << 6) | 2C is 20AC, with length 3.
Decoded decode_at(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need = 0;
    char32_t code = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out: they could only encode ASCII in two bytes, an overlong form.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        code = b0 & 0x0F;
        // Narrows the second byte: after E0 a lower one would be overlong, and after ED a higher
        // one would give a surrogate (D800 to DFFF).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        code = b0 & 0x07;
        // Likewise, F0 with a lower byte is overlong and F4 with a higher one lies past 10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (pos + i >= s.size()) return {0, i, false};
        std::uint8_t b = byte(pos + i);
        // The offending byte is not counted, so decoding resumes at it: in E2 41 only E2 is
        // invalid and the "A" survives.
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {0, i, false};
        code = (code << 6) | (b & 0x3F);
    }
    return {code, need + 1, true};
}

// U+200B and U+FEFF are not among these, so trimming keeps them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        Decoded d = decode_at(text, start);
        if (!d.valid || !is_white_space(d.code)) break;
        start += d.length;
    }
    // Walk forward remembering where the last non-space character ends.
    std::size_t end = start;
    // For "a b " `end` goes to 1, stays there at the inner space, then goes to 3 and stays, giving
    // "a b". Text of spaces alone leaves `end` at `start`, an empty view.
    for (std::size_t pos = start; pos < text.size();) {
        Decoded d = decode_at(text, pos);
        pos += d.length;
        if (!d.valid || !is_white_space(d.code)) end = pos;
    }
    return text.substr(start, end - start);
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        Decoded d = decode_at(bytes, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        Decoded d = decode_at(bytes, pos);
        if (d.valid)
            out.append(bytes.substr(pos, d.length));
        else
            out.append(kReplacement);
        pos += d.length;
    }
    return out;
}

std::string display_path(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

std::string file_name_text(const std::filesystem::path& path) {
    // The loop below ends at "/", whose parent is itself, and turns "." into an empty path, so
    // both give an empty name.
    std::filesystem::path rest = path;
    // A trailing separator or "." names the folder before it.
    while (rest.has_relative_path() && (rest.filename().empty() || rest.filename() == ".")) {
        rest = rest.parent_path();
    }
    const std::filesystem::path name = rest.filename();
    if (name == "..") return {};
    return display_path(name);
}

namespace {

// Checks nothing: `c` must already be a valid code point. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The C library's case table for UTF-8, read through a locale object of our own so the process's
// global locale is never changed; none where the system lacks it.
const std::ctype<wchar_t>* unicode_ctype() {
    // Built once and never deleted, so the facet pointer handed out stays valid; a failed load is
    // remembered as null and not tried again.
    static const std::locale* locale = []() -> const std::locale* {
        try {
            return new std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return nullptr;
        }
    }();
    return locale != nullptr ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
}

}  // namespace

std::string lower_unicode(std::string_view text) {
    const std::ctype<wchar_t>* ctype = unicode_ctype();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        Decoded d = decode_at(text, pos);
        std::size_t length = d.valid ? d.length : std::max<std::size_t>(d.length, 1);
        if (!d.valid) {
            out.append(text.substr(pos, length));
        } else if (d.code < 0x80) {
            char c = static_cast<char>(d.code);
            // ASCII is mapped by hand, so it works even without the case table.
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (ctype == nullptr) {
            out.append(text.substr(pos, length));
        } else {
            append_utf8(out, static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(d.code))));
        }
        pos += length;
    }
    return out;
}

}  // namespace sondrel
