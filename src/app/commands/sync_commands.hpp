#pragma once
// The commands that run to completion on the thread that delivers the call.

#include <string_view>

#include "app/commands/command_answer.hpp"
#include "app/commands/command_arguments.hpp"
#include "app/state/app.hpp"

namespace sondrel {

// Decodes the arguments in the command's order, then runs the body; a bad argument is answered
// before the App is touched.
using SyncCommand = CommandAnswer (*)(AppHolder& holder, const CommandArguments& args);

// The body of the synchronous command of that exact name, or null.
SyncCommand find_sync_command(std::string_view name);

}  // namespace sondrel
