/*
 * Builds the fixed start-up record the window is made from. The icon is drawn at compile time and
 * copied into the context, while the page's files are only viewed through a span, so the caller's
 * array must outlive the context. The text views point at string literals and stay valid for the
 * whole run.
 */
#include "app/window/shell_context.hpp"

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// A record seen from above: dark vinyl, a lighter groove ring, a red label and the spindle hole.
constexpr WindowIcon make_icon() {
    WindowIcon pixels{};
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            // Twice the distance from the centre, squared, to stay in whole numbers.
            int dx = 2 * x + 1 - kIconSide;
            int dy = 2 * y + 1 - kIconSide;
            int d2 = dx * dx + dy * dy;
            std::array<std::uint8_t, 4> rgba{0, 0, 0, 0};
            // The first match wins, from the centre outwards. The four middle pixels have d2 = 2
            // and form the hole.
            if (d2 <= 4) {
                rgba = {0, 0, 0, 0};
            } else if (d2 <= 36) {
                rgba = {208, 64, 48, 255};
            } else if (d2 >= 100 && d2 <= 132) {
                rgba = {72, 72, 80, 255};
            } else if (d2 <= 225) {
                rgba = {28, 28, 32, 255};
            }
            for (int c = 0; c < 4; ++c)
                pixels[static_cast<std::size_t>((y * kIconSide + x) * 4 + c)] =
                    rgba[static_cast<std::size_t>(c)];
        }
    }
    return pixels;
}

constexpr WindowIcon kIcon = make_icon();

}  // namespace

ShellContext build_shell_context(std::span<const EmbeddedFile> files) {
    ShellContext context{
        .identity =
            {
                .product_name = "Sondrel",
                .package_name = "sondrel-app",
                .version = "0.4.0",
                .description = "Sondrel desktop app: split vinyl recordings into tagged tracks",
                .identifier = "org.sondrel.app",
            },
        .window =
            {
                .label = "main",
                .url = "index.html",
                .title = "Sondrel",
                .width = 1280,
                .height = 800,
                .min_width = 900,
                .min_height = 600,
                .visible = false,
                .focus = true,
                .resizable = true,
                .decorations = true,
                .drag_drop_enabled = true,
                .zoom_hotkeys_enabled = false,
            },
        .content_security_policy =
            "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; "
            "img-src 'self' data:; style-src 'self' 'unsafe-inline'",
        .allowed_shell_calls = {"plugin:dialog|open", "plugin:opener|open_url",
                                "plugin:webview|set_webview_zoom", "plugin:event|listen"},
        .opener_scope_prefix = "https://",
        .files = files,
        .icon = kIcon,
    };
    // The window's url has no leading slash, but the lookup key does.
    SONDREL_ASSERT(find_embedded_file(files, "/index.html").has_value(),
                   "the page's files hold /index.html");
    return context;
}

}  // namespace sondrel
