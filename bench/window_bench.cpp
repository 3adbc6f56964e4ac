// The window: start to a painted first screen under Xvfb, and a round trip of 1 MiB of raw bytes
// between the page and the program, each beside its peer measured in the same run.
//
// Run without arguments it starts its own Xvfb and runs itself, in turn, as the window ("--window
// startup" or "--window ipc") and as the peer ("--window peer-startup" or "--window peer-ipc"): a
// plain WebKitGTK view with its default settings showing the same page from a bare custom scheme
// whose calls answer from a plain memory stream, with nothing of ours in between (nor the window's
// own choices, such as painting on the CPU where there is no GPU). The page reports its first paint
// and its timings back as calls.
//
// Start: from the spawn to the page's report of its second animation frame, and three stretches
// of it: to main() (loading the libraries), main() to the page's navigation (GTK, WebKit and its
// processes starting; the program's own start-up for the window), navigation to the first paint.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.hpp"
#include "app/window/embedded_files.hpp"

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMiB = std::size_t{1} << 20;

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double realtime_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double g_main_ms = 0;  // when main() began, on the monotonic clock the parent reads too

// Prints the start's marks on the monotonic clock: main() entered, the page's navigation began,
// the page's first frame was painted. The page gives the last two on the wall clock.
void print_painted(const std::string& marks_json) {
    Json marks = Json::parse(marks_json);
    double wall_to_monotonic = monotonic_ms() - realtime_ms();
    std::printf("painted %.3f %.3f %.3f\n", g_main_ms,
                marks["navigation_ms"].get<double>() + wall_to_monotonic,
                marks["paint_ms"].get<double>() + wall_to_monotonic);
    std::fflush(stdout);
}

class BenchCommands final : public sondrel::CommandHandler {
public:
    explicit BenchCommands(bool startup_only) : m_startup_only(startup_only) {}

    bool handle(sondrel::CommandCall& call) override {
        if (call.name == "painted") {
            print_painted(call.args.body);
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
            call.reply->bytes(std::vector<std::uint8_t>(kMiB, 7));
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

// The peer's scheme: the page's files for GET, the same calls for POST, each answered from a
// plain memory stream read the way WebKit reads one by default.
void answer(WebKitURISchemeRequest* request, GBytes* body, const char* type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(body)),
                                     type);
    g_object_unref(stream);
    g_bytes_unref(body);
}

std::string read_all(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[64 * 1024];
    gssize got;
    while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
        body.append(buffer, static_cast<std::size_t>(got));
    }
    g_object_unref(stream);
    return body;
}

void serve_peer(WebKitURISchemeRequest* request, gpointer startup_only) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::string method = webkit_uri_scheme_request_get_http_method(request);
    if (method == "POST") {
        std::string body = read_all(request);
        std::string name = path.substr(path.rfind('/') + 1);
        if (name == "painted") {
            print_painted(body);
            if (GPOINTER_TO_INT(startup_only)) std::_Exit(0);
        } else if (name == "echo_bytes") {
            answer(request, g_bytes_new(body.data(), body.size()), "application/octet-stream");
            return;
        } else if (name == "give_bytes") {
            std::string bytes(kMiB, '\7');
            answer(request, g_bytes_new(bytes.data(), bytes.size()), "application/octet-stream");
            return;
        } else if (name == "report") {
            std::printf("report %s\n", body.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        }
        answer(request, g_bytes_new_static("null", 4), "application/json");
        return;
    }
    auto file = sondrel::find_embedded_file(sondrel::embedded_page_files(), path);
    auto bytes = file ? sondrel::decode_embedded_file(*file)
                      : std::expected<std::string, std::string>(std::unexpected("none"));
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* type = path.ends_with(".js") ? "text/javascript" : "text/html";
    answer(request, g_bytes_new(bytes->data(), bytes->size()), type);
}

int run_peer(bool startup_only) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "peer", serve_peer,
                                           GINT_TO_POINTER(startup_only ? 1 : 0), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "peer");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "peer");
    GtkWidget* view = webkit_web_view_new();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "peer://localhost/index.html");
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

struct Figures {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double median() {
        std::ranges::sort(values);
        return values[values.size() / 2];
    }
    double best() { return std::ranges::min(values); }
};

// One start: from the spawn to the painted mark, and its three stretches.
struct StartFigures {
    Figures total, to_main, to_navigation, to_paint;
};

bool measure_start(const std::string& self, const std::string& mode, StartFigures& figures) {
    double spawned = monotonic_ms();
    Child child = spawn({self, "--window", mode});
    std::string line = read_line_starting(child.out, "painted ");
    double seen = monotonic_ms();
    stop(child);
    double main_ms = 0, navigation_ms = 0, paint_ms = 0;
    if (std::sscanf(line.c_str(), "painted %lf %lf %lf", &main_ms, &navigation_ms, &paint_ms) !=
        3) {
        std::fprintf(stderr, "window_bench: %s never painted\n", mode.c_str());
        return false;
    }
    figures.total.add(seen - spawned);
    figures.to_main.add(main_ms - spawned);
    figures.to_navigation.add(navigation_ms - main_ms);
    figures.to_paint.add(paint_ms - navigation_ms);
    return true;
}

bool measure_calls(const std::string& self, const std::string& mode,
                   std::map<std::string, Figures>& figures) {
    Child child = spawn({self, "--window", mode});
    std::string report = read_line_starting(child.out, "report ");
    stop(child);
    if (report.empty()) {
        std::fprintf(stderr, "window_bench: no timings from the page of %s\n", mode.c_str());
        return false;
    }
    Json timings = Json::parse(report.substr(7));
    if (timings.contains("error")) {
        std::fprintf(stderr, "window_bench: the page of %s failed: %s\n", mode.c_str(),
                     timings["error"].get<std::string>().c_str());
        return false;
    }
    for (const auto& [kind, times] : timings.items()) {
        for (double time : times) figures[kind].add(time);
    }
    return true;
}

void print_load() {
    if (FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof text, load)) std::printf("load average: %s", text);
        std::fclose(load);
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_main_ms = monotonic_ms();
    if (argc >= 3 && std::string_view(argv[1]) == "--window") {
        std::string_view mode = argv[2];
        if (mode.starts_with("peer-")) return run_peer(mode == "peer-startup");
        return run_window(mode == "startup", argc, argv);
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

    // The window and its peer run in turn, so that both see the same load.
    print_load();
    constexpr int kStarts = 7;
    StartFigures ours_start, peer_start;
    for (int i = 0; i < kStarts; ++i) {
        if (!measure_start(self, "startup", ours_start) ||
            !measure_start(self, "peer-startup", peer_start)) {
            stop(display);
            return 1;
        }
    }
    constexpr int kCallRuns = 3;
    std::map<std::string, Figures> ours_calls, peer_calls;
    for (int i = 0; i < kCallRuns; ++i) {
        if (!measure_calls(self, "ipc", ours_calls) ||
            !measure_calls(self, "peer-ipc", peer_calls)) {
            stop(display);
            return 1;
        }
    }
    stop(display);
    print_load();

    std::printf("start to painted first screen (Xvfb, %d starts each, in turn with the peer):\n",
                kStarts);
    auto print_start = [](const char* who, StartFigures& f) {
        std::printf(
            "  %s: median %.0f ms, best %.0f ms; medians: to main() %.0f ms, main() to the "
            "page's navigation %.0f ms, navigation to first paint %.0f ms\n",
            who, f.total.median(), f.total.best(), f.to_main.median(), f.to_navigation.median(),
            f.to_paint.median());
    };
    print_start("the window (target under 1000 ms)", ours_start);
    print_start("peer, a plain WebKitGTK view of the same page", peer_start);

    std::printf("calls from the page (%d runs of 30 rounds each, in turn with the peer):\n",
                kCallRuns);
    const std::pair<const char*, const char*> kinds[] = {
        {"round_trip", "1 MiB raw-bytes round trip page -> program -> page (target under 20 ms)"},
        {"upload", "1 MiB to the program, null back"},
        {"download", "a small call, 1 MiB back"},
        {"small", "16 bytes there and back"},
    };
    for (const auto& [key, what] : kinds) {
        std::printf("  %s: median %.1f ms, best %.1f ms\n", what, ours_calls[key].median(),
                    ours_calls[key].best());
        std::printf(
            "    peer, a bare custom scheme answering from a memory stream: median %.1f ms, "
            "best %.1f ms\n",
            peer_calls[key].median(), peer_calls[key].best());
    }
    ours_calls["in_page"].values.insert(ours_calls["in_page"].values.end(),
                                        peer_calls["in_page"].values.begin(),
                                        peer_calls["in_page"].values.end());
    std::printf(
        "  peer, the same 1 MiB through an in-page Response body: median %.1f ms, "
        "best %.1f ms\n",
        ours_calls["in_page"].median(), ours_calls["in_page"].best());
    return 0;
}
