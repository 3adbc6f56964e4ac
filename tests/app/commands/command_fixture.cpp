/*
 * Sends one command to a CommandDispatch and hands back the reply it gets. start pairs the command
 * with a new CapturingReply, and call and call_bytes then block until that reply has its first
 * answer. Every call of a harness shares one CollectingChannel, so its messages add up across
 * calls. The reply and the channel lock their own mutexes, so a job may deliver from another
 * thread while the test reads.
 */
#include "command_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace sondrel::test {

bool CollectingChannel::send(std::string json) {
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(json);
    }
    // Runs after the lock is released, so the callback may itself call messages() or count();
    // std::mutex is not recursive.
    if (on_message) on_message(json);
    return true;
}

std::vector<std::string> CollectingChannel::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t CollectingChannel::count() const {
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

void CapturingReply::json(std::string text) {
    keep(Answer{Answer::Kind::Json, std::move(text), {}, 0});
}

void CapturingReply::bytes(std::vector<std::uint8_t> body) {
    keep(Answer{Answer::Kind::Bytes, {}, std::move(body), 0});
}

void CapturingReply::error(std::string text) {
    keep(Answer{Answer::Kind::Error, std::move(text), {}, 0});
}

void CapturingReply::keep(Answer answer) {
    // Counted before m_mutex is taken, so the channel's lock is never held inside this one.
    answer.messages_before = m_channel->count();
    std::lock_guard lock(m_mutex);
    ++m_answers;
    // The first answer stays. A later one raises m_answers alone, which lets a test notice a
    // command that answers twice.
    if (!m_answer) m_answer = std::move(answer);
    m_came.notify_all();
}

Answer CapturingReply::wait() {
    std::unique_lock lock(m_mutex);
    if (!m_came.wait_for(lock, std::chrono::minutes(1), [&] { return m_answer.has_value(); })) {
        // ADD_FAILURE marks the test failed but does not leave it, so a placeholder answer has to
        // follow.
        ADD_FAILURE() << "the call was never answered";
        return Answer{Answer::Kind::Error, "(no answer)", {}, 0};
    }
    return *m_answer;
}

std::optional<Answer> CapturingReply::answered() const {
    std::lock_guard lock(m_mutex);
    return m_answer;
}

int CapturingReply::answers() const {
    std::lock_guard lock(m_mutex);
    return m_answers;
}

CommandHarness::CommandHarness(App app, CommandSeams seams)
    : m_holder(std::make_shared<AppHolder>(std::move(app))) {
    if (!seams.list_devices) {
        seams.list_devices = [] { return std::vector<InputDeviceDto>{}; };
    }
    m_handler = std::make_shared<CommandDispatch>(m_holder, std::make_shared<BlockingPool>(),
                                                  std::move(seams));
}

std::shared_ptr<CapturingReply> CommandHarness::start(const std::string& name,
                                                      const std::string& args_json) {
    auto reply = std::make_shared<CapturingReply>(m_channel);
    CommandCall call{name, CommandArgs{CommandArgs::Kind::Json, args_json}, {}, reply};
    call.channel = [channel = m_channel](std::string_view reference)
        -> std::expected<std::shared_ptr<ProgressChannel>, std::string> {
        // One reference resolves; any other gives the command an error to deal with.
        if (reference != "__CHANNEL__:1") return std::unexpected(std::string("invalid channel ID"));
        return channel;
    };
    if (!m_handler->handle(call)) return nullptr;
    return reply;
}

std::optional<Answer> CommandHarness::call(const std::string& name, const std::string& args_json) {
    auto reply = start(name, args_json);
    if (!reply) return std::nullopt;
    return reply->wait();
}

std::optional<Answer> CommandHarness::call_bytes(const std::string& name, const std::string& body) {
    auto reply = std::make_shared<CapturingReply>(m_channel);
    CommandCall call{name, CommandArgs{CommandArgs::Kind::Bytes, body}, {}, reply};
    if (!m_handler->handle(call)) return std::nullopt;
    return reply->wait();
}

std::string error_of(const std::optional<Answer>& answer) {
    if (!answer) return "(not handled)";
    // For a bytes answer the text is empty, so this reads "(no error: )".
    if (answer->kind != Answer::Kind::Error) return "(no error: " + answer->text + ")";
    return answer->text;
}

std::string json_of(const std::optional<Answer>& answer) {
    if (!answer) return "(not handled)";
    if (answer->kind != Answer::Kind::Json) return "(no JSON: " + answer->text + ")";
    return answer->text;
}

}  // namespace sondrel::test
