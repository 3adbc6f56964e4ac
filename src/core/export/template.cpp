/*
 * Parses a path template into segments of literals and tokens, then renders those segments into a
 * relative path for one track. Parsing checks the template's own shape once; the values are
 * unknown at that point, so rendering cleans each component after its tokens are filled in.
 * token_value supplies the raw text, output_path joins the pieces of a segment, and
 * sanitize_component makes the result usable as a single name. The character tests work on decoded
 * code points and rely on the text having been turned into valid UTF-8 first.
 */
#include "core/export/template.hpp"

#include <fmt/format.h>

#include <array>

#include "core/util/assert.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Indexed by the TemplateToken value: token_named and token_name cast between the two, so the
// order here must match the enum. Index 5, for example, is both "discprefix" and DiscPrefix.
constexpr std::array<std::string_view, 13> kTokenNames = {
    "albumartist", "artist", "album",    "year",  "disc",  "discprefix", "track",
    "title",       "side",   "position", "label", "catno", "ext",
};

// Windows device names, which stay reserved there even when an extension follows.
constexpr std::array<std::string_view, 22> RESERVED_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Longest component in UTF-8 bytes, and the longest extension (dot included) a cut keeps.
constexpr std::size_t kMaxComponentBytes = 200;
constexpr std::size_t kMaxExtensionBytes = 16;

constexpr std::string_view kUnknown = "Unknown";

std::optional<TemplateToken> token_named(std::string_view name) {
    for (std::size_t i = 0; i < kTokenNames.size(); ++i)
        if (kTokenNames[i] == name) return static_cast<TemplateToken>(i);
    return std::nullopt;
}

bool is_blank(std::string_view text) {
    return trim_unicode(text).empty();
}

std::string text_or_unknown(const std::string& text) {
    return is_blank(text) ? std::string(kUnknown) : text;
}

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length and code point of the character at `pos` of valid UTF-8.
std::size_t utf8_length(char lead) {
    // `lead` must be the first byte of a character: a continuation byte such as 0x80 would be
    // counted as a two-byte lead.
    auto b = static_cast<unsigned char>(lead);
    if (b < 0x80) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

// The mask strips the length marker from the lead byte: for two bytes, 0xFF >> 3 leaves 0x1F. The
// bytes C3 A9 thus give (0x03 << 6) | 0x29 = 0xE9. Nothing is bounds-checked, so the whole
// character must lie inside `text`.
char32_t code_point(std::string_view text, std::size_t pos, std::size_t length) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (length == 1) return b;
    char32_t code = b & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return code;
}

bool is_forbidden(char32_t c) {
    // Control characters below the blank, then DEL and the range up to 0x9F. The characters from
    // 0x80 on take two bytes in UTF-8, which is why code points are tested and not single bytes.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_reserved_name(std::string_view stem) {
    for (std::string_view name : RESERVED_NAMES)
        if (equals_ignoring_ascii_case(stem, name)) return true;
    return false;
}

// Cuts one path component into pieces: "{track} {title}" gives a token, the literal " " and a
// token. Trimming serves only the check for blank, "." and ".."; the pieces keep their blanks as
// written. A "}" outside a token is literal text, while "{" has no escape.
std::expected<std::vector<TemplatePiece>, TemplateError> parse_segment(std::string_view segment) {
    std::string_view trimmed = trim_unicode(segment);
    if (trimmed.empty() || trimmed == "." || trimmed == "..")
        return std::unexpected(TemplateError::not_relative());

    std::vector<TemplatePiece> pieces;
    std::size_t pos = 0;
    while (pos < segment.size()) {
        std::size_t open = segment.find('{', pos);
        if (open == std::string_view::npos) {
            pieces.emplace_back(std::string(segment.substr(pos)));
            break;
        }
        // Skipped when a token starts right at `pos`, as between adjacent tokens, which keeps
        // literals from being empty.
        if (open > pos) pieces.emplace_back(std::string(segment.substr(pos, open - pos)));
        std::size_t close = segment.find('}', open + 1);
        if (close == std::string_view::npos) return std::unexpected(TemplateError::unclosed());
        std::string_view name = segment.substr(open + 1, close - open - 1);
        // In "{year {title}" the first "}" belongs to the second brace, so the name would read
        // "year {title". That is reported as unclosed and not as an unknown token.
        if (name.find('{') != std::string_view::npos)
            return std::unexpected(TemplateError::unclosed());
        std::optional<TemplateToken> token = token_named(name);
        if (!token) return std::unexpected(TemplateError::unknown_token(std::string(name)));
        pieces.emplace_back(*token);
        pos = close + 1;
    }
    return pieces;
}

}  // namespace

std::string_view token_name(TemplateToken token) {
    return kTokenNames[static_cast<std::size_t>(token)];
}

std::string token_list() {
    std::string list;
    for (std::string_view name : kTokenNames) {
        if (!list.empty()) list += ' ';
        list += '{';
        list += name;
        list += '}';
    }
    return list;
}

TemplateError TemplateError::unknown_token(std::string name) {
    TemplateError error(Kind::UnknownToken);
    error.m_name = std::move(name);
    return error;
}

std::string TemplateError::message() const {
    switch (m_kind) {
        case Kind::UnknownToken:
            // Doubled braces print as single ones, so the name "foo" is shown as {foo}.
            return fmt::format("unknown token {{{}}}; valid tokens: {}", m_name, token_list());
        case Kind::Unclosed:
            return "unclosed '{' in template";
        case Kind::Empty:
            return "template is empty";
        case Kind::NotRelative:
            return "template must be a relative path inside the output folder";
    }
    return {};
}

std::expected<Template, TemplateError> Template::parse(std::string_view text) {
    // Must come first: text that is not blank has at least one character, which text[0] below
    // needs.
    if (is_blank(text)) return std::unexpected(TemplateError::empty());
    if (text[0] == '/' || text[0] == '\\') return std::unexpected(TemplateError::not_relative());
    // A drive such as "C:" makes the path absolute on Windows.
    if (text.size() >= 2 && text[1] == ':') return std::unexpected(TemplateError::not_relative());

    std::vector<std::vector<TemplatePiece>> segments;
    std::size_t start = 0;
    while (true) {
        // A trailing or doubled separator yields a blank segment, so "a/" and "a//b" fail as not
        // relative. Separators are cut before braces are read, so "{al/bum}" fails as unclosed.
        std::size_t end = text.find_first_of("/\\", start);
        std::string_view segment = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto pieces = parse_segment(segment);
        if (!pieces) return std::unexpected(std::move(pieces).error());
        segments.push_back(std::move(*pieces));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return Template(std::move(segments));
}

// The text is returned raw and may still hold characters unfit for a path; output_path cleans it.
// `discprefix` and `ext` can come out empty, as they have no "Unknown" fallback.
std::string token_value(const TemplateValues& values, TemplateToken token) {
    switch (token) {
        case TemplateToken::AlbumArtist:
            return text_or_unknown(values.albumartist);
        case TemplateToken::Artist:
            return text_or_unknown(values.artist);
        case TemplateToken::Album:
            return text_or_unknown(values.album);
        case TemplateToken::Title:
            return text_or_unknown(values.title);
        case TemplateToken::Side:
            return text_or_unknown(values.side);
        case TemplateToken::Position:
            return text_or_unknown(values.position);
        case TemplateToken::Label:
            return values.label ? text_or_unknown(*values.label) : std::string(kUnknown);
        case TemplateToken::CatNo:
            return values.catno ? text_or_unknown(*values.catno) : std::string(kUnknown);
        case TemplateToken::Year:
            return values.year ? std::to_string(*values.year) : std::string(kUnknown);
        case TemplateToken::Disc:
            return std::to_string(values.disc);
        case TemplateToken::DiscPrefix:
            // Disc 2 of 2 gives "2-", so "{discprefix}{track}" renders "2-05"; with a single disc
            // it is just "05".
            return values.disc_count < 2 ? std::string() : fmt::format("{}-", values.disc);
        case TemplateToken::Track:
            // At least two digits: 7 becomes "07" and 123 stays "123".
            return fmt::format("{:02}", values.track);
        case TemplateToken::Ext:
            return values.ext;
    }
    return {};
}

std::filesystem::path output_path(const Template& path_template, const TemplateValues& values) {
    std::filesystem::path path;
    for (const auto& segment : path_template.segments()) {
        std::string text;
        for (const TemplatePiece& piece : segment) {
            if (const auto* literal = std::get_if<std::string>(&piece))
                text += *literal;
            else
                text += token_value(values, std::get<TemplateToken>(piece));
        }
        // Cleaned only after the pieces are joined, so the rules on length, trailing dots and
        // device names see the full component. A separator inside a value becomes "_", so the
        // title "A/B" gives "A_B" and opens no extra folder.
        std::string component = sanitize_component(text);
        SONDREL_ASSERT(!component.empty() && component != "." && component != ".." &&
                           component.find('/') == std::string::npos,
                       "a sanitised component stays inside its folder");
        path /= component;
    }
    return path;
}

// The steps depend on their order: characters are replaced, the length is cut, the ends are
// trimmed, and only then are emptiness and device names tested. Trimming has to follow the cut,
// which can expose a dot or blank at the end. A text such as ".." shrinks to nothing there and
// becomes "_".
std::string sanitize_component(std::string_view text) {
    // Our texts are UTF-8; anything else is shown as U+FFFD rather than kept as stray bytes.
    const std::string valid = lossy_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) {
        std::size_t length = utf8_length(valid[pos]);
        if (is_forbidden(code_point(valid, pos, length)))
            out += '_';
        else
            out.append(valid, pos, length);
        pos += length;
    }

    if (out.size() > kMaxComponentBytes) {
        std::string extension;
        // A last dot within the final 16 bytes counts as the start of an extension. A 250-byte
        // name ending in ".flac" keeps its first 195 bytes plus those 5, so the file type survives
        // the cut.
        std::size_t dot = out.rfind('.');
        if (dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxExtensionBytes)
            extension = out.substr(dot);
        // The byte at `keep` is the first one dropped. If it continues a character, the cut moves
        // back to that character's lead byte, so no character is split and the result may be
        // slightly under the limit.
        std::size_t keep = kMaxComponentBytes - extension.size();
        while (keep > 0 && is_continuation_byte(out[keep])) --keep;
        out.resize(keep);
        out += extension;
    }

    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // On an empty string find_first_not_of gives npos, which min turns into 0, so nothing is
    // erased.
    out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
    if (out.empty()) return "_";

    // The stem ends at the first dot, so "nul.txt" becomes "nul_.txt" and "con.tar.gz" becomes
    // "con_.tar.gz". The added byte can take a name that was cut to 200 up to 201.
    std::size_t stem_end = std::min(out.find('.'), out.size());
    if (is_reserved_name(std::string_view(out).substr(0, stem_end))) out.insert(stem_end, "_");
    return out;
}

}  // namespace sondrel
