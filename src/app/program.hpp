#pragma once
// The seam where the program plugs into the window: its state and the command handler. The
// shipped program opens it with open_program(); a test build hands start-up its own.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/command_port.hpp"
#include "app/commands/async_commands.hpp"
#include "app/state/app.hpp"

namespace sondrel {

struct Program {
    std::shared_ptr<CommandHandler> handler;
    // Runs once when the user closes the window: after the window is hidden, on a thread of its
    // own, so it may wait for the lock or for a job to end; the program ends when it returns.
    std::function<void()> on_close;
};

// The program over an App already opened with the given seams: the lock, the review ticker, the
// command handler and the close work. open_program() builds it with the real devices; the window
// tests' build with fakes.
Program program_over(App app, CommandSeams seams);

// Resolves the folders and reads the settings (the error text of either ends start-up), then puts
// the App behind its lock, starts the review ticker and builds the command handler over them.
std::expected<Program, std::string> open_program();

}  // namespace sondrel
