#pragma once
// The command handler over a real App with fakes, with replies that keep their one answer and
// channels that keep their messages, so tests talk to it as the page would.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_port.hpp"
#include "app/commands/command_dispatch.hpp"
#include "app/state/app.hpp"

namespace sondrel::test {

struct Answer {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    std::string text;
    std::vector<std::uint8_t> bytes;
    // Messages the call's channel had received when the answer came.
    std::size_t messages_before = 0;
};

// A channel of the page: keeps what arrives, in order; `on_message` runs inside send.
class CollectingChannel final : public ProgressChannel {
public:
    bool send(std::string json) override;
    std::vector<std::string> messages() const;
    std::size_t count() const;
    std::function<void(const std::string&)> on_message;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class CapturingReply final : public CommandReply {
public:
    explicit CapturingReply(std::shared_ptr<CollectingChannel> channel) : m_channel(channel) {}
    void json(std::string text) override;
    void bytes(std::vector<std::uint8_t> body) override;
    void error(std::string text) override;

    // The answer once it came, waiting for it; fails the test after a minute without one.
    Answer wait();
    std::optional<Answer> answered() const;
    int answers() const;

private:
    void keep(Answer answer);
    std::shared_ptr<CollectingChannel> m_channel;
    mutable std::mutex m_mutex;
    std::condition_variable m_came;
    std::optional<Answer> m_answer;
    int m_answers = 0;
};

class CommandHarness {
public:
    explicit CommandHarness(App app, CommandSeams seams = {});

    AppHolder& holder() { return *m_holder; }
    CommandDispatch& handler() { return *m_handler; }
    // The channel that "__CHANNEL__:1" in a call's arguments names.
    std::shared_ptr<CollectingChannel> channel() { return m_channel; }

    // Sends the call; nullopt when the handler did not take it. Waits for an asynchronous answer.
    std::optional<Answer> call(const std::string& name, const std::string& args_json = "{}");
    std::optional<Answer> call_bytes(const std::string& name, const std::string& body);
    // Sends the call and returns its reply at once.
    std::shared_ptr<CapturingReply> start(const std::string& name, const std::string& args_json);

private:
    std::shared_ptr<AppHolder> m_holder;
    std::shared_ptr<CommandDispatch> m_handler;
    std::shared_ptr<CollectingChannel> m_channel = std::make_shared<CollectingChannel>();
};

// The call's error text, or a text that says what came instead.
std::string error_of(const std::optional<Answer>& answer);
// The call's JSON text, or a text that says what came instead.
std::string json_of(const std::optional<Answer>& answer);

}  // namespace sondrel::test
