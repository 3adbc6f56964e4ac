// The window's own calls that the page may make: the file-open dialog, the link opener, the page
// zoom and the drag-and-drop subscription.

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "app/window/callback_guard.hpp"
#include "app/window/shell_internal.hpp"
#include "core/json/reader.hpp"

namespace sondrel {
namespace {

using Json = nlohmann::ordered_json;

// The event names that the listen call accepts; any other is refused, so a misspelt name shows up
// as an error instead of silence.
constexpr std::array<std::string_view, 4> kDragEvents = {"drag-enter", "drag-over", "drag-drop",
                                                         "drag-leave"};

// Raw bytes are refused before any parsing. After one value has been read, finish checks the end
// of the text, and the value must be an object: "[1]" is refused even though it is valid JSON.
std::expected<Json, std::string> parse_args(const CommandArgs& args) {
    if (args.kind != CommandArgs::Kind::Json) return std::unexpected("expected JSON arguments");
    JsonReader reader(args.body);
    auto value = reader.read_json_value();
    if (!value) return std::unexpected(value.error().message());
    if (auto end = reader.finish(); !end) return std::unexpected(end.error().message());
    if (!value->is_object()) return std::unexpected("expected an object");
    return *value;
}

std::string invalid(std::string_view key, std::string_view call, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, call, detail);
}

// "wav" matches "*.[wW][aA][vV]": GTK 3's patterns are case-sensitive.
std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        char lower = g_ascii_tolower(c);
        char upper = g_ascii_toupper(c);
        // A character without case goes in as it is, so "mp3" gives "*.[mM][pP]3". The extension
        // is expected without its dot.
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += fmt::format("[{}{}]", lower, upper);
        }
    }
    return pattern;
}

// Carries the reply from open_dialog, which returns at once, to the response handler that runs
// when the user is done. The signal connection owns it.
struct DialogCall {
    std::shared_ptr<CommandReply> reply;
    bool multiple = false;
};

// Answers with the chosen paths, or null when the dialog was dismissed.
void answer_dialog(GtkNativeDialog* native, gint response, DialogCall& call) {
    // Stays null unless the user accepts. With multiple set the answer is an array even for a
    // single file, otherwise it is the first path as a plain string.
    Json chosen = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        Json paths = Json::array();
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        for (GSList* item = names; item; item = item->next) {
            paths.push_back(static_cast<const char*>(item->data));
        }
        // Both the list and the strings in it belong to the caller; the JSON array holds copies.
        g_slist_free_full(names, g_free);
        if (call.multiple) {
            chosen = std::move(paths);
        } else if (!paths.empty()) {
            chosen = paths.front();
        }
    }
    // File names on Linux need not be valid UTF-8. Bad bytes are replaced here, where the default
    // handling of dump would throw.
    call.reply->json(chosen.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Options must be an object, since value throws on other kinds of JSON; shell_call sees to that.
// Malformed filter entries are skipped, so they do not stop the dialog from opening.
void open_dialog(GtkWidget* window, const Json& options, std::shared_ptr<CommandReply> reply) {
    std::string title = options.value("title", std::string());
    bool multiple = options.value("multiple", false);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), GTK_WINDOW(window),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
    if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
        for (const Json& entry : *filters) {
            if (!entry.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, entry.value("name", std::string()).c_str());
            if (auto extensions = entry.find("extensions");
                extensions != entry.end() && extensions->is_array()) {
                for (const Json& extension : *extensions) {
                    if (extension.is_string()) {
                        gtk_file_filter_add_pattern(
                            filter, any_case_pattern(extension.get<std::string>()).c_str());
                    }
                }
            }
            // The chooser takes over the new filter's floating reference, so it is not released
            // here.
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // A native chooser is not a widget, so its parent window does not own it. The reference from
    // its creation is held until the response handler drops it. The destroy notify then deletes
    // the DialogCall along with the connection.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
            auto* call = static_cast<DialogCall*>(data);
            guard_callback("the file dialog", [&] { answer_dialog(native, response, *call); });
            g_object_unref(native);
        }),
        new DialogCall{std::move(reply), multiple},
        [](gpointer data, GClosure*) { delete static_cast<DialogCall*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Tries the call's name against each branch in turn. A branch answers through reply before it
// returns, except for the dialog, which passes reply on and is answered later. Arguments are
// parsed first, so an unknown name with bad arguments gets the argument error.
void Shell::shell_call(const std::string& name, const CommandArgs& args,
                       std::shared_ptr<CommandReply> reply) {
    auto parsed = parse_args(args);
    if (!parsed) {
        reply->error(invalid("args", name, parsed.error()));
        return;
    }
    const Json& json = *parsed;

    if (name == "plugin:dialog|open") {
        auto options = json.find("options");
        // Stands in when options is absent or null, so the dialog opens with its defaults. Any
        // other kind that is not an object is refused.
        Json none = Json::object();
        if (options != json.end() && !options->is_object() && !options->is_null()) {
            reply->error(invalid("options", name, "expected an object"));
            return;
        }
        open_dialog(m_window, options != json.end() && options->is_object() ? *options : none,
                    std::move(reply));
        return;
    }
    if (name == "plugin:opener|open_url") {
        auto url = json.find("url");
        if (url == json.end() || !url->is_string()) {
            reply->error(invalid("url", name, "expected a string"));
            return;
        }
        std::string address = url->get<std::string>();
        // The scope is compared as plain text from the first character, before the opener sees the
        // address.
        if (!address.starts_with(m_context.opener_scope_prefix)) {
            reply->error(fmt::format("Not allowed to open url {}", address));
            return;
        }
        auto opened = m_options.open_url(address);
        if (opened) {
            reply->json("null");
        } else {
            reply->error(opened.error());
        }
        return;
    }
    if (name == "plugin:webview|set_webview_zoom") {
        // The label may be left out. When given, it must be the label of this one window.
        auto label = json.find("label");
        if (label != json.end() && (!label->is_string() || *label != m_context.window.label)) {
            reply->error("webview not found");
            return;
        }
        auto value = json.find("value");
        // Zero and negative numbers are refused, because the value is a factor: 1 is normal size
        // and 1.5 is 150 percent.
        if (value == json.end() || !value->is_number() || !(value->get<double>() > 0)) {
            reply->error(invalid("value", name, "expected a positive number"));
            return;
        }
        // The view is null once the window has been destroyed; the call still succeeds then,
        // without effect.
        if (m_view) webkit_web_view_set_zoom_level(m_view, value->get<double>());
        reply->json("null");
        return;
    }
    if (name == "plugin:event|listen") {
        auto event = json.find("event");
        // The type is tested before the lookup, since get throws on a value that is not a string.
        if (event == json.end() || !event->is_string() ||
            std::find(kDragEvents.begin(), kDragEvents.end(), event->get<std::string>()) ==
                kDragEvents.end()) {
            reply->error(invalid("event", name, "expected a drag-and-drop event name"));
            return;
        }
        auto target = json.find("target");
        if (target != json.end() && (!target->is_string() || *target != m_context.window.label)) {
            reply->error("webview not found");
            return;
        }
        // Only the name is kept here. The callbacks stay in the page's own map, so emit runs one
        // script per event however many callbacks there are.
        m_listeners.insert(event->get<std::string>());
        reply->json("null");
        return;
    }
    reply->error(fmt::format("{} not allowed", name));
}

// Does nothing unless the page has subscribed to the event. The payload is pasted into the script
// as an expression, so it must be complete JSON: a payload of null gives
// window.__sondrelIpc.event("drag-leave", null). The event name is not escaped and must contain no
// quotes. The script's result is not waited for.
void Shell::emit(std::string_view event, const std::string& payload_json) {
    if (!m_view || !m_listeners.contains(event)) return;
    std::string script = fmt::format("window.__sondrelIpc.event(\"{}\", {});", event, payload_json);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace sondrel
