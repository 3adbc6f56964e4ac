/*
 * Builds the GTK window around its WebKit view, runs the main loop and takes the window down
 * again. Shell::run initialises GTK, builds the window, starts the page load, shows the window and
 * stays in gtk_main until the destroy handler quits it. The signal handlers are static functions
 * that get the Shell as their user data. Closing goes in stages: the window is hidden, on_close
 * runs on its own thread, and the queue brings the destruction back to the main thread.
 */
#include "app/window/shell.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <thread>

#include "app/window/callback_guard.hpp"
#include "app/window/page_bridge.hpp"
#include "app/window/shell_internal.hpp"

namespace sondrel {

// The GTK and WebKit signal handlers; a struct so that they may reach the shell's private parts.
struct ShellCallbacks {
    // Needs no guard of its own, because serve already wraps the work that may throw.
    static void scheme(WebKitURISchemeRequest* request, gpointer shell) {
        static_cast<Shell*>(shell)->serve(request);
    }

    // Only the page's own origin may be shown; everything else, new windows included, is refused.
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
        // FALSE leaves the decision to WebKit's default handling; TRUE says it has been made here,
        // so it goes with an ignore.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        // The slash is tested as well, so a host that merely begins like the page's own does not
        // pass.
        if (target.starts_with(kPageOrigin) && target.substr(kPageOrigin.size()).starts_with('/'))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Null tells WebKit that no view was made, so a script's window.open opens nothing.
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                 WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer shell) {
        // Until the load is committed, the view still holds the previous page.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        guard_callback("a page load", [&] { static_cast<Shell*>(shell)->page_committed(); });
    }

    static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer) {
        std::fprintf(stderr, "sondrel: the page's process ended (%d)\n", static_cast<int>(reason));
    }

    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer shell) {
        guard_callback("closing", [&] { static_cast<Shell*>(shell)->close(); });
        // TRUE stops GTK's default handler, which would destroy the window at once, before
        // on_close has run.
        return TRUE;
    }

    static void destroy(GtkWidget*, gpointer shell) {
        auto* self = static_cast<Shell*>(shell);
        // The view goes down with the window that contains it, so both pointers are cleared
        // together. Code that runs later, such as emit or a posted task, tests them before use.
        self->m_window = nullptr;
        self->m_view = nullptr;
        gtk_main_quit();
    }

    static void view_close(WebKitWebView*, gpointer shell) {
        guard_callback("closing", [&] { static_cast<Shell*>(shell)->close(); });
    }

    // A WebDriver session gets the window's existing view and not a new one; build_window created
    // that view as controlled by automation.
    static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer shell) {
        return static_cast<Shell*>(shell)->m_view;
    }

    static void automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer shell) {
        guard_callback("automation",
                       [&] { start_automation(session, static_cast<Shell*>(shell)); });
    }

    static void start_automation(WebKitAutomationSession* session, Shell* self) {
        std::string name(self->m_context.identity.product_name);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, name.c_str());
        webkit_application_info_set_version(info, 0, 4, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), self);
    }
};

Shell::Shell(const ShellContext& context, ShellOptions options,
             std::shared_ptr<CommandHandler> handler)
    : m_context(context), m_options(std::move(options)), m_handler(std::move(handler)) {
    // Filled in once here, so shell_call can use open_url without testing whether it is empty.
    if (!m_options.open_url) {
        m_options.open_url = [](const std::string& url) -> std::expected<void, std::string> {
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
            std::string text = error ? error->message : "no program opens it";
            g_clear_error(&error);
            return std::unexpected(text);
        };
    }
}

void Shell::build_window() {
    // The first web context must exist before anything makes a JavaScript context of its own.
    m_web_context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(m_web_context, "sondrel", ShellCallbacks::scheme, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    // WebKit treats a custom scheme as neither secure nor open to CORS requests until told so. The
    // page lives on this scheme and makes its calls to it with fetch.
    webkit_security_manager_register_uri_scheme_as_secure(security, "sondrel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "sondrel");
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web_context, TRUE);
        g_signal_connect(m_web_context, "automation-started",
                         G_CALLBACK(ShellCallbacks::automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string bridge(page_bridge_script());
    // Injected into the top frame only: a frame nested in the page gets no window.__sondrel.
    WebKitUserScript* script =
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // The context, the content manager and the automation flag can be given only at construction,
    // so they must be ready before the view is made.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                          "user-content-manager", content, "settings", settings,
                                          "is-controlled-by-automation",
                                          m_options.automation ? TRUE : FALSE, nullptr));
    // The view holds its own references by now, so the ones from creation are dropped.
    g_object_unref(content);
    g_object_unref(settings);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(ShellCallbacks::decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(ShellCallbacks::create), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(ShellCallbacks::context_menu), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(ShellCallbacks::load_changed), this);
    g_signal_connect(m_view, "web-process-terminated",
                     G_CALLBACK(ShellCallbacks::web_process_terminated), this);
    g_signal_connect(m_view, "close", G_CALLBACK(ShellCallbacks::view_close), this);

    const WindowConfig& config = m_context.window;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string title(config.title);
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(m_window), config.decorations);
    gtk_window_set_focus_on_map(GTK_WINDOW(m_window), config.focus);
    // The pixbuf uses the icon's bytes in place, with no free function, so they must outlive it.
    // They must be RGBA with 8 bits a channel and no padding: a side of 32 would mean rows of 128
    // bytes and 4096 bytes in all.
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(m_context.icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSide,
                                 kIconSide, kIconSide * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(m_window), icon);
    g_object_unref(icon);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    // Only the view is shown here. The window itself waits for setup_window, which sizes and
    // places it first.
    gtk_widget_show(GTK_WIDGET(m_view));
    g_signal_connect(m_window, "delete-event", G_CALLBACK(ShellCallbacks::delete_event), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(ShellCallbacks::destroy), this);
    if (config.drag_drop_enabled) watch_drops();
}

// Both the window's delete-event and the view's close signal lead here. m_closing makes a repeated
// call do nothing, so on_close runs at most once.
void Shell::close() {
    if (m_closing || !m_window) return;
    m_closing = true;
    // The window goes at once; the program's close work may wait for a lock or a job, so it runs
    // on a thread of its own while the main loop goes on delivering answers.
    gtk_widget_hide(m_window);
    // With no close work to wait for, the window is destroyed right here, and its destroy handler
    // ends the main loop.
    if (!m_options.on_close) {
        gtk_widget_destroy(m_window);
        return;
    }
    // The thread is never joined. It shares ownership of the queue, and the plain this pointer
    // stays valid because run_shell never deletes the shell.
    std::thread([on_close = m_options.on_close, queue = m_queue, this] {
        guard_callback("closing", on_close);
        // Guarded apart from on_close, so that a throw there still leads to this post. Without it
        // the main loop would go on behind a hidden window. The post is needed because GTK may be
        // used only on the main thread.
        guard_callback("closing", [&] {
            queue->post([this] {
                if (m_window) gtk_widget_destroy(m_window);
            });
        });
    }).detach();
}

namespace {

// Looks for entries such as renderD128; a card0 alone does not count. A /dev/dri that is missing
// or cannot be opened counts as no GPU.
bool has_gpu_render_node() {
    GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
    if (!devices) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(devices)) {
        if (g_str_has_prefix(name, "renderD")) found = true;
    }
    g_dir_close(devices);
    return found;
}

}  // namespace

std::expected<void, std::string> Shell::run() {
    // Without a GPU, GL is drawn in software, and the page's process paints its first frame
    // sooner on the CPU than through software GL. Compositing stays on GL either way: without it
    // WebDriver's screenshots never come. A choice of the user's own is kept.
    if (!has_gpu_render_node()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    std::string name(m_context.identity.product_name);
    g_set_prgname("sondrel");
    g_set_application_name(name.c_str());
    // Unlike gtk_init, this reports a missing display instead of ending the process, so the caller
    // gets an error text.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    build_window();
    // The configured url is relative and has no leading slash: "index.html" becomes the origin
    // followed by "/index.html".
    std::string start = fmt::format("{}/{}", kPageOrigin, m_context.window.url);
    webkit_web_view_load_uri(m_view, start.c_str());
    setup_window();
    gtk_main();
    // With the main loop over, nothing would drain the queue any more. Closing it drops waiting
    // tasks and makes later posts from other threads do nothing.
    m_queue->close();
    return {};
}

std::expected<void, std::string> run_shell(const ShellContext& context, ShellOptions options,
                                           std::shared_ptr<CommandHandler> handler) {
    // The shell lives until the process ends: replies and channels may still point at it.
    static Shell* shell = nullptr;
    shell = new Shell(context, std::move(options), std::move(handler));
    return shell->run();
}

}  // namespace sondrel
