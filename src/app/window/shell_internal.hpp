#pragma once
// The window's own state, shared by its source files. Everything here is touched on the GTK
// thread only, except where a member says otherwise.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/command_port.hpp"
#include "app/window/command_thread.hpp"
#include "app/window/main_queue.hpp"
#include "app/window/shell.hpp"

namespace sondrel {

inline constexpr std::string_view kPageOrigin = "sondrel://localhost";
inline constexpr std::string_view kIpcPath = "/ipc/";

// Held through a shared pointer so that posting it between threads never copies a payload, and
// raw bytes stay in the vector the command answered with.
struct Answer {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    std::shared_ptr<const std::string> text;                 // Json and Error
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // Bytes
};

struct ChannelState {
    std::uint32_t id = 0;
    std::uint64_t page_generation = 0;
    int pending = 0;  // messages handed to the page and not yet run there
};

// One page call in flight.
struct CallState {
    WebKitURISchemeRequest* request = nullptr;  // a reference, dropped when answered
    std::uint64_t page_generation = 0;
    std::mutex mutex;  // guards `channels`: the command thread adds, the GTK thread reads
    std::vector<std::shared_ptr<ChannelState>> channels;
};

// A request taken as a call of the page's, and the reply that answers it.
struct PageCall {
    std::shared_ptr<CallState> state;
    std::shared_ptr<CommandReply> reply;
};

class Shell {
public:
    Shell(const ShellContext& context, ShellOptions options,
          std::shared_ptr<CommandHandler> handler);
    std::expected<void, std::string> run();

    // page_scheme.cpp. Every request is answered once, with an error when serving it failed.
    void serve(WebKitURISchemeRequest* request);
    void respond(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type,
                 GBytes* body);
    // ipc.cpp
    PageCall open_call(WebKitURISchemeRequest* request);
    void route_call(PageCall call, std::string name, CommandArgs args);
    std::shared_ptr<CommandReply> make_reply(std::shared_ptr<CallState> call);
    ChannelLookup make_channel_lookup(std::shared_ptr<CallState> call);
    void finish(std::shared_ptr<CallState> call, Answer answer);
    void deliver(std::shared_ptr<ChannelState> channel, std::string json);
    void page_committed();
    // shell_calls.cpp
    void shell_call(const std::string& name, const CommandArgs& args,
                    std::shared_ptr<CommandReply> reply);
    void emit(std::string_view event, const std::string& payload_json);
    // drop_watch.cpp
    void watch_drops();
    // setup_window.cpp
    void setup_window();
    // Hides the window, runs the program's close work, then ends the main loop.
    void close();

    const ShellContext& context() const { return m_context; }

private:
    friend struct ShellCallbacks;
    // Sets `answered` once the request is answered or a command's reply has it.
    void serve_request(WebKitURISchemeRequest* request, bool& answered);
    friend struct DropCallbacks;
    void build_window();
    void answer_now(CallState& call, const Answer& answer);
    void release_parked();

    const ShellContext m_context;
    ShellOptions m_options;
    std::shared_ptr<CommandHandler> m_handler;
    std::shared_ptr<MainQueue> m_queue = MainQueue::create();
    CommandThread m_commands;

    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    WebKitWebContext* m_web_context = nullptr;
    bool m_closing = false;

    // Counts the page's loads; read from the command thread and from channel senders.
    std::atomic<std::uint64_t> m_page_generation{0};
    std::vector<std::pair<std::shared_ptr<CallState>, Answer>> m_parked;
    std::set<std::string, std::less<>> m_listeners;  // the events the page listens to

    // Drag-and-drop over the window.
    bool m_drag_inside = false;
    bool m_drag_dropping = false;
    bool m_leave_pending = false;
    double m_drag_x = 0;
    double m_drag_y = 0;
};

}  // namespace sondrel
