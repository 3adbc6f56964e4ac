#pragma once
// The output path template: a text such as "{albumartist}/{year} - {album}/{track} {title}.{ext}"
// whose braced tokens take each track's values. Every rendered component is made a safe file or
// folder name, so a rendered path always stays inside the output folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sondrel {

enum class TemplateToken : std::uint8_t {
    AlbumArtist,
    Artist,
    Album,
    Year,
    Disc,
    DiscPrefix,
    Track,
    Title,
    Side,
    Position,
    Label,
    CatNo,
    Ext,
};

// The token's name as written between braces: "albumartist", "discprefix", "catno", ...
std::string_view token_name(TemplateToken token);

// Every token name in braces, in order, joined with one blank.
std::string token_list();

class TemplateError {
public:
    enum class Kind { UnknownToken, Unclosed, Empty, NotRelative };

    static TemplateError unknown_token(std::string name);
    static TemplateError unclosed() { return TemplateError(Kind::Unclosed); }
    static TemplateError empty() { return TemplateError(Kind::Empty); }
    static TemplateError not_relative() { return TemplateError(Kind::NotRelative); }

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }  // UnknownToken: the text between the braces

    std::string message() const;

    bool operator==(const TemplateError&) const = default;

private:
    explicit TemplateError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::string m_name;
};

inline std::string fmt_template_error(const TemplateError& error) {
    return error.message();
}

// A literal text (never empty) or a token.
using TemplatePiece = std::variant<std::string, TemplateToken>;

class Template {
public:
    // The first fault in this order: a blank text, a leading separator or drive, then each segment
    // (blank, "." or ".."; then its braces) from left to right.
    static std::expected<Template, TemplateError> parse(std::string_view text);

    // One list of pieces per path component; the last is the file name.
    const std::vector<std::vector<TemplatePiece>>& segments() const { return m_segments; }

private:
    explicit Template(std::vector<std::vector<TemplatePiece>> segments)
        : m_segments(std::move(segments)) {}

    std::vector<std::vector<TemplatePiece>> m_segments;
};

// One track's values. Blank texts and unset options render as "Unknown".
struct TemplateValues {
    std::string albumartist;
    std::string artist;
    std::string album;
    std::string title;
    std::string side;
    std::string position;
    std::string ext;
    std::optional<std::string> label;
    std::optional<std::string> catno;
    std::optional<std::uint32_t> year;
    std::uint32_t disc = 1;
    std::uint32_t disc_count = 1;
    std::uint32_t track = 1;
};

std::string token_value(const TemplateValues& values, TemplateToken token);

// A relative path of one sanitised component per segment; join it onto the output folder.
std::filesystem::path output_path(const Template& path_template, const TemplateValues& values);

// One safe path component: no separator, colon, control character or other character Windows
// forbids, at most about 200 bytes, no trailing dot or blank, never empty, no reserved device name.
std::string sanitize_component(std::string_view text);

}  // namespace sondrel
