// The window with a stand-in command handler and link opener, for the tests in the real window
// and the window benchmark. The shell and start-up are the shipped program's own.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/run.hpp"

namespace {

using Json = nlohmann::json;

struct OpenedUrls {
    std::mutex mutex;
    std::vector<std::string> urls;
};

OpenedUrls& opened_urls() {
    static OpenedUrls opened;
    return opened;
}

class StandInCommands final : public sondrel::CommandHandler {
public:
    bool handle(sondrel::CommandCall& call) override {
        if (call.name == "app_info") {
            call.reply->json(Json{
                {"version", "0.4.0 (7a1c89d)"},
                {"config_file", "/nowhere/config.toml"},
                {"cache_dir", "/nowhere/cache"},
                {"notice",
                 "stand-in"}}.dump());
            return true;
        }
        if (call.name == "echo_bytes") {
            if (call.args.kind != sondrel::CommandArgs::Kind::Bytes) {
                call.reply->error("expected raw bytes");
            } else {
                call.reply->bytes({call.args.body.begin(), call.args.body.end()});
            }
            return true;
        }
        if (call.name == "progress_demo") {
            progress_demo(call);
            return true;
        }
        if (call.name == "sleep_ms") {
            Json args = Json::parse(call.args.body);
            std::this_thread::sleep_for(std::chrono::milliseconds(args.value("ms", 0)));
            call.reply->json("null");
            return true;
        }
        if (call.name == "opened_urls") {
            std::lock_guard lock(opened_urls().mutex);
            call.reply->json(Json(opened_urls().urls).dump());
            return true;
        }
        if (call.name == "painted") {
            std::printf("painted\n");
            std::fflush(stdout);
            call.reply->json("null");
            return true;
        }
        return false;
    }

private:
    // Sends `count` messages from a thread of its own, then answers from that thread.
    static void progress_demo(sondrel::CommandCall& call) {
        Json args = Json::parse(call.args.body);
        auto channel = call.channel(args.value("progress", std::string()));
        if (!channel) {
            call.reply->error("invalid args `progress` for command `progress_demo`: " +
                              channel.error());
            return;
        }
        int count = args.value("count", 0);
        std::thread([channel = *channel, reply = call.reply, count] {
            for (int i = 0; i < count; ++i) {
                channel->send(Json{{"step", "reading"}, {"done", i}, {"total", count}}.dump());
            }
            reply->json(Json{{"sent", count}}.dump());
        }).detach();
    }
};

// With SONDREL_TEST_CLOSE_DIR set, closing the window writes "started" into that folder, waits
// until the test puts "release" there, then writes "done": the test sees the window while the
// close work still runs.
std::function<void()> close_work() {
    const char* folder = std::getenv("SONDREL_TEST_CLOSE_DIR");
    if (!folder) return {};
    return [dir = std::filesystem::path(folder)] {
        std::ofstream(dir / "started") << "started\n";
        while (!std::filesystem::exists(dir / "release")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ofstream(dir / "done") << "done\n";
    };
}

}  // namespace

int main(int argc, char** argv) {
    sondrel::Startup startup{
        .open_program =
            [] {
                return std::expected<sondrel::Program, std::string>(
                    sondrel::Program{std::make_shared<StandInCommands>(), close_work()});
            },
        .open_url = [](const std::string& url) -> std::expected<void, std::string> {
            std::lock_guard lock(opened_urls().mutex);
            opened_urls().urls.push_back(url);
            return {};
        },
    };
    return sondrel::run(argc, argv, startup);
}
