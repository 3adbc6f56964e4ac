/*
 * Rewords an error text for the window by passing it through a fixed table of phrase pairs, one
 * whole replace_all pass per row. Matching is byte for byte, so a phrase that differs by even one
 * character from its row stays as it was.
 */
#include "app/records/desktop_wording.hpp"

#include <array>
#include <utility>

namespace sondrel {
namespace {

// Applied in this order; each row sees the text the rows before it left.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kReplacements = {{
    {"Set a valid one with `sondrel config set discogs-token <token>`",
     "Set a valid one in Settings (Ctrl+,)"},
    {"and set it with `sondrel config set discogs-token <token>`",
     "and add it in Settings (Ctrl+,)"},
    {"(use --overwrite to replace them)", "(turn on Overwrite to replace them)"},
    {"use --search \"Artist - Title\", --barcode, --catno or --release",
     "enter a search, barcode, cat# or release above"},
    {"Try --search \"Artist - Title\", --barcode, or --release with the release ID",
     "Try a search, the barcode, or the release ID"},
}};

// Scans left to right and continues after each match in the source, so inserted text is not
// searched again: "ab" to "b" turns "aabb" into "abb". `from` must not be empty, or `at` would
// never advance and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        out += to;
        at = found + from.size();
    }
    if (at == 0) return text;
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

std::string desktop_error_text(std::string_view text) {
    std::string out(text);
    for (const auto& [from, to] : kReplacements) out = replace_all(std::move(out), from, to);
    return out;
}

}  // namespace sondrel
