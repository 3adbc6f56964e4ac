/*
 * Rejects a template that does not parse, with the parser's error as text, and otherwise searches
 * the raw text for known names in braces.
 */
#include "app/state/template_tokens.hpp"

#include <array>

#include "core/export/template.hpp"

namespace sondrel {

std::expected<std::vector<std::string>, std::string> validate_template_text(std::string_view text) {
    auto parsed = Template::parse(text);
    if (!parsed) return std::unexpected(fmt_template_error(parsed.error()));
    static constexpr std::array<std::string_view, 13> kNames = {
        "albumartist", "artist", "album",    "year",  "disc",  "discprefix", "track",
        "title",       "side",   "position", "label", "catno", "ext"};
    std::vector<std::string> used;
    // The result follows this array's order and lists a repeated name once: "{title} {artist}
    // {title}" gives artist, title.
    for (const auto name : kNames) {
        // With the closing brace included, "{discprefix}" does not also count as disc.
        const std::string braced = "{" + std::string(name) + "}";
        if (text.find(braced) != std::string_view::npos) used.emplace_back(name);
    }
    return used;
}

}  // namespace sondrel
