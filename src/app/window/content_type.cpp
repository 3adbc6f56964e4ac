/*
 * Takes the path's text from its last dot and looks it up in a small table, with a generic binary
 * type when nothing matches.
 */
#include "app/window/content_type.hpp"

#include <array>
#include <utility>

namespace sondrel {

std::string_view content_type_of(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
    }};
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "/v1.2/logo" has no extension, while
    // "/app.min.js" gives ".js".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string_view extension = path.substr(dot);
        for (const auto& [known, type] : kTypes) {
            // The match is exact and case-sensitive, so ".PNG" falls through to the default.
            if (known == extension) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace sondrel
