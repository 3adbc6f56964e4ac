#pragma once
// The window: one GTK window "main" hosting the page in a WebKitGTK view, the page's files served
// on the "sondrel" scheme, the page's calls routed to the program's command handler or to the
// window's own four calls (file dialog, link opener, page zoom, drag-and-drop events).

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/command_port.hpp"
#include "app/window/shell_context.hpp"

namespace sondrel {

// Opens an address in the user's browser; an error text when that failed.
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

struct ShellOptions {
    // Lets a WebDriver session drive the window (the test-only --automation switch).
    bool automation = false;
    // Empty: the system's handler for the address.
    UrlOpener open_url;
    // Called once when the window is closed, on a thread of its own after the window is hidden;
    // the event loop ends when it returns.
    std::function<void()> on_close;
};

// Runs the window until it is closed. An error text when the window cannot run at all (no display).
std::expected<void, std::string> run_shell(const ShellContext& context, ShellOptions options,
                                           std::shared_ptr<CommandHandler> handler);

}  // namespace sondrel
