// The window: start to a painted first screen under Xvfb, and a round trip of 1 MiB of raw bytes
// between the page and the program.
//
// Run without arguments it starts its own Xvfb and runs itself as the window ("--window startup"
// or "--window ipc"); the page it embeds reports its first paint and its timings back as commands.
// "--window bare" and "--window bare-cpu" are the start-up's peers: a plain WebKitGTK view with its
// default settings, and the same drawn on the CPU with no GL set up before the page shows.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/run.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

class BenchCommands final : public sondrel::CommandHandler {
public:
    explicit BenchCommands(bool startup_only) : m_startup_only(startup_only) {}

    bool handle(sondrel::CommandCall& call) override {
        if (call.name == "painted") {
            std::printf("painted\n");
            std::fflush(stdout);
            if (m_startup_only) std::_Exit(0);
            call.reply->json("null");
            return true;
        }
        if (call.name == "echo_bytes") {
            call.reply->bytes({call.args.body.begin(), call.args.body.end()});
            return true;
        }
        if (call.name == "take_bytes") {
            call.reply->json("null");
            return true;
        }
        if (call.name == "give_bytes") {
            call.reply->bytes(std::vector<std::uint8_t>(std::size_t{1} << 20, 7));
            return true;
        }
        if (call.name == "report") {
            std::printf("report %s\n", call.args.body.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    bool m_startup_only;
};

int run_window(bool startup_only, int argc, char** argv) {
    sondrel::Startup startup{
        .open_program =
            [startup_only] {
                return std::expected<sondrel::Program, std::string>(
                    sondrel::Program{std::make_shared<BenchCommands>(startup_only), {}});
            },
        .open_url = {},
    };
    return sondrel::run(argc, argv, startup);
}

// The peer: WebKitGTK's own floor, a plain view showing a page as small as ours and reporting its
// first paint the same way.
int run_bare_view(bool on_cpu) {
    if (on_cpu) {
        g_setenv("GDK_GL", "disable", FALSE);
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    }
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::painted",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                         std::printf("painted\n");
                         std::fflush(stdout);
                         std::_Exit(0);
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "painted");
    WebKitSettings* settings = webkit_settings_new();
    if (on_cpu) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "settings", settings, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body><header>Sondrel</header><script>"
                              "requestAnimationFrame(() => requestAnimationFrame(() => "
                              "window.webkit.messageHandlers.painted.postMessage(1)));"
                              "</script></body></html>",
                              "about:blank");
    gtk_main();
    return 0;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const std::vector<std::string>& argv, int extra_fd = -1) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        int target = extra_fd >= 0 ? extra_fd : 1;
        if (pipe_fds[0] != target) close(pipe_fds[0]);
        dup2(pipe_fds[1], target);
        if (pipe_fds[1] != target) close(pipe_fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// Reads lines until one starts with `prefix`; empty when the child ends first.
std::string read_line_starting(int fd, std::string_view prefix) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        std::size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (line.starts_with(prefix)) return line;
        }
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return {};
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

void stop(Child& child) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    close(child.out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--window") {
        std::string_view mode = argv[2];
        if (mode == "bare" || mode == "bare-cpu") return run_bare_view(mode == "bare-cpu");
        return run_window(std::string_view(argv[2]) == "startup", argc, argv);
    }
    std::string self = "/proc/self/exe";
    char path[4096];
    ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
    if (length <= 0) return 1;
    self.assign(path, static_cast<std::size_t>(length));

    Child display =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, 3);
    std::string number = read_line_starting(display.out, "");
    if (number.empty()) {
        std::fprintf(stderr, "window_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    // The window and its peers start in turn, so that all see the same load.
    constexpr int kStarts = 7;
    const std::string modes[] = {"startup", "bare", "bare-cpu"};
    std::vector<double> starts_ms[3];
    for (int i = 0; i < kStarts; ++i) {
        for (int m = 0; m < 3; ++m) {
            auto begin = Clock::now();
            Child window = spawn({self, "--window", modes[m]});
            if (read_line_starting(window.out, "painted").empty()) {
                std::fprintf(stderr, "window_bench: %s never painted\n", modes[m].c_str());
                return 1;
            }
            starts_ms[m].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            stop(window);
        }
    }
    for (auto& times : starts_ms) std::ranges::sort(times);

    Child window = spawn({self, "--window", "ipc"});
    std::string report = read_line_starting(window.out, "report ");
    stop(window);
    stop(display);
    if (report.empty()) {
        std::fprintf(stderr, "window_bench: no timings from the page\n");
        return 1;
    }
    Json timings = Json::parse(report.substr(7));

    // The machine's load beside the figures: the window runs three processes that compete for it.
    if (FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof text, load)) std::printf("load average: %s", text);
        std::fclose(load);
    }
    std::printf(
        "start to painted first screen (Xvfb, %d starts): median %.0f ms, best %.0f ms "
        "(target under 1000 ms)\n",
        kStarts, starts_ms[0][kStarts / 2], starts_ms[0].front());
    std::printf("  peer, a plain WebKitGTK view of a small page: median %.0f ms, best %.0f ms\n",
                starts_ms[1][kStarts / 2], starts_ms[1].front());
    std::printf("  peer, the same drawn on the CPU without GL: median %.0f ms, best %.0f ms\n",
                starts_ms[2][kStarts / 2], starts_ms[2].front());
    std::printf(
        "1 MiB raw-bytes round trip page -> program -> page: median %.2f ms, best %.2f ms "
        "(target under 20 ms)\n",
        timings["ipc"]["median_ms"].get<double>(), timings["ipc"]["min_ms"].get<double>());
    const std::pair<const char*, const char*> parts[] = {
        {"small", "16 bytes there and back"},
        {"upload", "1 MiB to the program, null back"},
        {"download", "a small call, 1 MiB back"},
    };
    for (const auto& [key, what] : parts) {
        std::printf("  %s: median %.2f ms, best %.2f ms\n", what,
                    timings[key]["median_ms"].get<double>(), timings[key]["min_ms"].get<double>());
    }
    std::printf(
        "  peer, the same 1 MiB through the engine's in-process fetch body: median %.2f ms, "
        "best %.2f ms\n",
        timings["local"]["median_ms"].get<double>(), timings["local"]["min_ms"].get<double>());
    return 0;
}
