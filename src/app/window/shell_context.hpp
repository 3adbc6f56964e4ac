#pragma once
// Everything the window needs, fixed when the program is built: the program's identity, the one
// window's configuration, the page's content security policy, the shell calls the page may make,
// the page's files and the window icon.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/window/embedded_files.hpp"

namespace sondrel {

struct AppIdentity {
    std::string_view product_name;
    std::string_view package_name;
    std::string_view version;
    std::string_view description;
    std::string_view identifier;
};

struct WindowConfig {
    std::string_view label;
    std::string_view url;  // a path among the embedded files
    std::string_view title;
    int width = 0;  // logical pixels, until the start-up sizing replaces it
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool visible = false;
    bool focus = false;
    bool resizable = false;
    bool decorations = false;
    bool drag_drop_enabled = false;
    bool zoom_hotkeys_enabled = false;
};

inline constexpr int kIconSide = 16;
using WindowIcon = std::array<std::uint8_t, kIconSide * kIconSide * 4>;  // RGBA, rows from the top

struct ShellContext {
    AppIdentity identity;
    WindowConfig window;
    std::string_view content_security_policy;
    // The shell's own calls the page may make, as "plugin:group|command".
    std::vector<std::string_view> allowed_shell_calls;
    // The only addresses the link opener accepts begin with this.
    std::string_view opener_scope_prefix;
    std::span<const EmbeddedFile> files;
    WindowIcon icon;
};

// Built once at start-up; asserts that the page has its index file.
ShellContext build_shell_context(std::span<const EmbeddedFile> files);

}  // namespace sondrel
