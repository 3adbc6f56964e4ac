/*
 * Sends a finished answer through the one reply method that fits its kind, and turns a JSON
 * writer's exception into an error answer.
 */
#include "app/commands/command_answer.hpp"

#include "app/records/json_reply.hpp"

namespace sondrel {

CommandAnswer json_refused(const nlohmann::json::exception& error) {
    return CommandAnswer::error(json_error_text(error.what()));
}

void deliver(CommandReply& reply, CommandAnswer answer) {
    // Only the field belonging to the kind is read.
    switch (answer.kind) {
        case CommandAnswer::Kind::Json:
            reply.json(std::move(answer.text));
            return;
        case CommandAnswer::Kind::Bytes:
            reply.bytes(std::move(answer.bytes));
            return;
        case CommandAnswer::Kind::Error:
            reply.error(std::move(answer.text));
            return;
    }
}

}  // namespace sondrel
