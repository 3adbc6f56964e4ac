#pragma once
// The program's one entry point from the page: matches the command's name, runs a synchronous
// command on the calling thread and hands an asynchronous one to a task on the blocking pool.
// Knows no window: tests call it with a reply and channels of their own.

#include <memory>

#include "app/command_port.hpp"
#include "app/commands/async_commands.hpp"
#include "app/commands/blocking_pool.hpp"
#include "app/state/app.hpp"

namespace sondrel {

class CommandDispatch final : public CommandHandler {
public:
    CommandDispatch(std::shared_ptr<AppHolder> holder, std::shared_ptr<BlockingPool> pool,
                    CommandSeams seams);

    // False, with nothing answered, for a name that is none of the commands (compared whole and
    // case-sensitive); true otherwise, the answer given through the call's reply before returning
    // for a synchronous command, later for an asynchronous one.
    bool handle(CommandCall& call) override;

private:
    std::shared_ptr<AppHolder> m_holder;
    std::shared_ptr<BlockingPool> m_pool;
    std::shared_ptr<const CommandSeams> m_seams;
};

}  // namespace sondrel
