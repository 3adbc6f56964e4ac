#pragma once
// Start-up: open the program, build the window's context on a thread with an 8 MiB stack, run the
// window until it is closed.

#include <expected>
#include <functional>
#include <string>

#include "app/program.hpp"
#include "app/window/shell.hpp"

namespace sondrel {

struct Startup {
    std::function<std::expected<Program, std::string>()> open_program;
    UrlOpener open_url;  // empty: the user's browser
};

// The process's exit code. "--automation" among the arguments lets a WebDriver session drive the
// window.
int run(int argc, char** argv, const Startup& startup);

}  // namespace sondrel
