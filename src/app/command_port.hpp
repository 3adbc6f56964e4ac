#pragma once
// What the window hands the program for every command the page calls, and what the program
// answers through. The window implements the reply and the channels; the command layer implements
// the handler.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

// The call's payload as the page sent it: one JSON object's text, or raw bytes.
struct CommandArgs {
    enum class Kind { Json, Bytes };
    Kind kind = Kind::Json;
    std::string body;
};

// A per-call message channel of the page. send() takes one JSON text, may be called from any
// thread, and delivers messages in the order of the calls; it answers false when the page that
// made the channel is gone.
class ProgressChannel {
public:
    virtual ~ProgressChannel() = default;
    virtual bool send(std::string json) = 0;
};

// Accepts exactly one answer, from any thread, at any time after the call arrived; later answers
// are ignored. A reply dropped unanswered answers the page with an error so that it never waits
// for ever.
class CommandReply {
public:
    virtual ~CommandReply() = default;
    virtual void json(std::string text) = 0;
    virtual void bytes(std::vector<std::uint8_t> body) = 0;
    virtual void error(std::string text) = 0;
};

// Turns the text form of a channel reference found in the arguments into the channel; the error
// is the text of the refusal ("invalid channel string" or "invalid channel ID").
using ChannelLookup =
    std::function<std::expected<std::shared_ptr<ProgressChannel>, std::string>(std::string_view)>;

struct CommandCall {
    std::string name;
    CommandArgs args;
    ChannelLookup channel;
    std::shared_ptr<CommandReply> reply;
};

// The program's side. handle() is called on the window's command thread, never the GTK thread,
// one call at a time in the order the page made them; a long synchronous command may take its
// time there. It answers false, untouched, for a name it does not know (the window then answers
// "Command {} not found"); true otherwise, with the answer through `call.reply` now or later.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual bool handle(CommandCall& call) = 0;
};

}  // namespace sondrel
