#include "app/commands/command_dispatch.hpp"

#include <utility>

#include "app/commands/command_arguments.hpp"
#include "app/commands/sync_commands.hpp"
#include "app/jobs/job_stop.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// A command's own steps that throw (an internal assertion under the lock, say) answer as a
// stopped job does; the lock was released on the way out.
template <class Run>
CommandAnswer answer_guarded(std::uint64_t number, Run&& run) {
    auto answered = run_guarded(number, run);
    if (!answered) return CommandAnswer::error(std::move(answered).error().text);
    return std::move(*answered);
}

}  // namespace

CommandDispatch::CommandDispatch(std::shared_ptr<AppHolder> holder,
                                 std::shared_ptr<BlockingPool> pool, CommandSeams seams)
    : m_holder(std::move(holder)),
      m_pool(std::move(pool)),
      m_seams(std::make_shared<const CommandSeams>(std::move(seams))) {
    SONDREL_ASSERT(m_holder && m_pool, "the command handler has the App and a pool");
}

bool CommandDispatch::handle(CommandCall& call) {
    if (const SyncCommand body = find_sync_command(call.name)) {
        const CommandArguments args(call);
        CommandAnswer answer =
            answer_guarded(m_pool->next_task_number(), [&] { return body(*m_holder, args); });
        deliver(*call.reply, std::move(answer));
        return true;
    }
    const AsyncCommand task = find_async_command(call.name);
    if (!task) return false;

    const std::uint64_t number = m_pool->next_task_number();
    std::shared_ptr<CommandReply> reply = call.reply;
    auto run = [task, number, holder = m_holder, seams = m_seams,
                call = std::move(call)]() mutable {
        CommandAnswer answer = answer_guarded(number, [&] {
            return task(TaskContext{std::move(holder), call, number, *seams});
        });
        // Everything the task held is gone before the page hears of it.
        std::shared_ptr<CommandReply> answer_to = std::move(call.reply);
        call = CommandCall{};
        deliver(*answer_to, std::move(answer));
    };
    if (!m_pool->submit(std::move(run))) {
        deliver(*reply, CommandAnswer::error(never_ran_text(number)));
    }
    return true;
}

}  // namespace sondrel
