// The page's calls: routing, replies that may come from any thread, and per-call channels whose
// messages reach the page before the call's answer.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "app/window/callback_guard.hpp"
#include "app/window/shell_internal.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Gives the text as a quoted JSON string; invalid UTF-8 is replaced instead of throwing.
std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Answer make_answer(Answer::Kind kind, std::string body) {
    return {kind, std::make_shared<const std::string>(std::move(body)), nullptr};
}

// A GBytes over the payload that `owner` keeps alive, without copying it.
template <typename Payload>
GBytes* shared_bytes(const std::shared_ptr<const Payload>& owner) {
    // The GBytes owns this heap copy of the shared pointer and deletes it with its last reference,
    // so the payload lives as long as something still reads it.
    auto* held = new std::shared_ptr<const Payload>(owner);
    return g_bytes_new_with_free_func(
        owner->data(), owner->size(),
        [](gpointer data) { delete static_cast<std::shared_ptr<const Payload>*>(data); }, held);
}

// Answers one call at most once. Each of the three answer forms goes through answer(), which posts
// to the main queue, where Shell::finish takes over.
class ShellReply final : public CommandReply {
public:
    ShellReply(Shell& shell, std::shared_ptr<MainQueue> queue, std::shared_ptr<CallState> call)
        : m_shell(shell), m_queue(std::move(queue)), m_call(std::move(call)) {}
    // When the last reference goes without an answer, the page still gets an error instead of
    // waiting; after an answer this does nothing.
    ~ShellReply() override { error("the command ended without an answer"); }

    void json(std::string text) override {
        answer(make_answer(Answer::Kind::Json, std::move(text)));
    }
    void bytes(std::vector<std::uint8_t> body) override {
        answer({Answer::Kind::Bytes, nullptr,
                std::make_shared<const std::vector<std::uint8_t>>(std::move(body))});
    }
    void error(std::string text) override {
        answer(make_answer(Answer::Kind::Error, json_string(text)));
    }

private:
    void answer(Answer answer) {
        // The exchange lets one caller through, even when two threads answer at the same moment;
        // later answers are dropped.
        if (m_answered.exchange(true)) return;
        // The call is captured by shared pointer, as the reply may be gone when the queue runs
        // this.
        m_queue->post([&shell = m_shell, call = m_call, answer = std::move(answer)] {
            shell.finish(call, answer);
        });
    }

    Shell& m_shell;
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<CallState> m_call;
    std::atomic<bool> m_answered{false};
};

class PageChannel final : public ProgressChannel {
public:
    PageChannel(Shell& shell, std::shared_ptr<MainQueue> queue, std::shared_ptr<ChannelState> state,
                const std::atomic<std::uint64_t>& generation)
        : m_shell(shell),
          m_queue(std::move(queue)),
          m_state(std::move(state)),
          m_generation(generation) {}

    bool send(std::string json) override {
        // Tells a command early that its page is gone. The page can still change before the posted
        // message runs, so deliver checks again; true means queued, not received.
        if (m_generation.load() != m_state->page_generation) return false;
        m_queue->post([&shell = m_shell, state = m_state, json = std::move(json)]() mutable {
            shell.deliver(state, std::move(json));
        });
        return true;
    }

private:
    Shell& m_shell;
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<ChannelState> m_state;
    const std::atomic<std::uint64_t>& m_generation;
};

}  // namespace

std::shared_ptr<CommandReply> Shell::make_reply(std::shared_ptr<CallState> call) {
    return std::make_shared<ShellReply>(*this, m_queue, std::move(call));
}

// Each successful lookup registers a new channel state with the call, which is how finish knows
// what to wait for.
ChannelLookup Shell::make_channel_lookup(std::shared_ptr<CallState> call) {
    return [this, call](std::string_view reference)
               -> std::expected<std::shared_ptr<ProgressChannel>, std::string> {
        if (!reference.starts_with(kChannelPrefix)) {
            return std::unexpected("invalid channel string");
        }
        std::string_view digits = reference.substr(kChannelPrefix.size());
        std::uint32_t id = 0;
        // The whole rest must be a number that fits 32 bits: "__CHANNEL__:7" gives 7, while "7x"
        // leaves a character over and "4294967296" is out of range.
        auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (digits.empty() || problem != std::errc() || end != digits.data() + digits.size()) {
            return std::unexpected("invalid channel ID");
        }
        auto state = std::make_shared<ChannelState>();
        state->id = id;
        state->page_generation = call->page_generation;
        {
            // Lookups run on the command thread while finish may walk the same list from the main
            // queue.
            std::lock_guard lock(call->mutex);
            call->channels.push_back(state);
        }
        return std::make_shared<PageChannel>(*this, m_queue, state, m_page_generation);
    };
}

PageCall Shell::open_call(WebKitURISchemeRequest* request) {
    auto call = std::make_shared<CallState>();
    call->page_generation = m_page_generation.load();
    std::shared_ptr<CommandReply> reply = make_reply(call);
    // Last, as nothing that may throw comes after: from here the reply answers the request.
    call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    return {std::move(call), std::move(reply)};
}

// Names starting with "plugin:" must be on the allowed list and run at once on the calling thread;
// other commands go to the command thread.
void Shell::route_call(PageCall page_call, std::string name, CommandArgs args) {
    auto& [call, reply] = page_call;
    if (name.starts_with("plugin:")) {
        const auto& allowed = m_context.allowed_shell_calls;
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            reply->error(fmt::format("{} not allowed", name));
            return;
        }
        shell_call(name, args, reply);
        return;
    }
    m_commands.post([handler = m_handler, lookup = make_channel_lookup(call), reply,
                     name = std::move(name), args = std::move(args)]() mutable {
        CommandCall command{std::move(name), std::move(args), std::move(lookup), reply};
        bool handled = false;
        // An exception of another type passes on to the command thread's guard; the reply, once
        // released, then answers from its destructor.
        try {
            handled = handler->handle(command);
        } catch (const std::exception& e) {
            reply->error(e.what());
            return;
        }
        if (!handled) reply->error(fmt::format("Command {} not found", command.name));
    });
}

// Parks the answer while a channel of the call has messages the page has not run yet;
// release_parked brings it back here.
void Shell::finish(std::shared_ptr<CallState> call, Answer answer) {
    {
        std::lock_guard lock(call->mutex);
        for (const auto& channel : call->channels) {
            if (channel->pending > 0) {
                // The moved pointer keeps the CallState alive in m_parked, and with it the mutex
                // that is still locked here.
                m_parked.emplace_back(std::move(call), std::move(answer));
                return;
            }
        }
    }
    answer_now(*call, answer);
}

void Shell::answer_now(CallState& call, const Answer& answer) {
    // The request is cleared once dealt with, so a second attempt ends here. Without a view it is
    // released with no response.
    if (!call.request) return;
    if (!m_view) {
        g_object_unref(call.request);
        call.request = nullptr;
        return;
    }
    GBytes* body = answer.bytes ? shared_bytes(answer.bytes) : shared_bytes(answer.text);
    switch (answer.kind) {
        case Answer::Kind::Json:
            respond(call.request, 200, "application/json", body);
            break;
        case Answer::Kind::Bytes:
            respond(call.request, 200, "application/octet-stream", body);
            break;
        case Answer::Kind::Error:
            respond(call.request, 400, "application/json", body);
            break;
    }
    g_object_unref(call.request);
    call.request = nullptr;
}

// Takes the list out first, because finish puts calls that must still wait back into m_parked,
// which would disturb a loop over it.
void Shell::release_parked() {
    auto parked = std::move(m_parked);
    m_parked.clear();
    for (auto& [call, answer] : parked) finish(std::move(call), std::move(answer));
}

void Shell::deliver(std::shared_ptr<ChannelState> channel, std::string json) {
    if (!m_view || channel->page_generation != m_page_generation.load()) return;
    // The message is inserted as script source, so it has to be valid JSON: channel 7 with
    // {"done":3} gives window.__sondrelIpc.message(7, {"done":3});
    std::string script = fmt::format("window.__sondrelIpc.message({}, {});", channel->id, json);
    // Counted before the script starts and taken back in its callback, so an answer finished in
    // between is parked.
    ++channel->pending;
    struct Sent {
        Shell* shell;
        std::shared_ptr<ChannelState> channel;
    };
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value) g_object_unref(value);
            // A script that failed counts as run too, or its call would stay parked.
            g_clear_error(&error);
            // Must come before release_parked, which has finish read this count again.
            --sent->channel->pending;
            guard_callback("a page message", [&] { sent->shell->release_parked(); });
        },
        new Sent{this, std::move(channel)});
}

void Shell::page_committed() {
    // Raised first, so that sends and deliveries for the old page are refused from here on.
    ++m_page_generation;
    m_listeners.clear();
    // Messages for the old page will never run there; its calls need no more waiting.
    for (auto& [call, answer] : m_parked) {
        std::lock_guard lock(call->mutex);
        for (auto& channel : call->channels) channel->pending = 0;
    }
    release_parked();
}

}  // namespace sondrel
