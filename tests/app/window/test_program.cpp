// The shipped program's commands, start-up and window over fake audio devices and a fake Discogs
// server, for the tests in the real window. Only the devices, the Discogs address and the hooks
// below differ from the sondrel program.
//
// The fake Discogs server answers release 4242: side A with tracks of 24 and 15 seconds, side B
// with 23 and 18 (listed lengths, the pause after a track counted in). The input plays that
// record once a recording starts (fake_input.hpp). Release 5151 never answers and 6161 is
// rate-limited for a minute, for cancelling a find.
//
// Hooks a test turns on through the environment:
//   SONDREL_TEST_APP_INFO_ERROR=text  app_info fails with this text.
//   SONDREL_TEST_HOLD=text, SONDREL_TEST_HOLD_DIR=folder
//       the first progress message whose JSON contains the text is sent, then its job's thread
//       stops: the file "held" appears in the folder, and the job goes on once the test makes the
//       file "release" there.
//   SONDREL_TEST_DEVICES=1
//       the program's own input opener and device list over scripted devices in place of the
//       fake input (scripted_devices.hpp).
//   SONDREL_TEST_TIMINGS=1
//       every call's arrival at the handler (milliseconds since 1970) and the time until it was
//       answered (for the commands answered at once) are kept; the command "test_timings" answers
//       them by command name, {"review_waveform": [[arrival, ms], ...], ...}, and forgets them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "app/run.hpp"
#include "fake_input.hpp"
#include "player/fake_host.hpp"
#include "player/playback.hpp"
#include "scripted_devices.hpp"
#include "support/fake_discogs.hpp"

namespace {

using namespace sondrel;
namespace fs = std::filesystem;

test::FakeRelease window_release() {
    test::FakeRelease release;
    release.id = 4242;
    release.title = "Window Sides";
    release.artist = "The Testers";
    release.year = 2024;
    release.tracks = {{"A1", "First", "0:24"},
                      {"A2", "Second", "0:15"},
                      {"B1", "Third", "0:23"},
                      {"B2", "Fourth", "0:18"}};
    return release;
}

// Takes what the output plays at the newest stream's rate, as a sound card would, so that a range
// plays to its end. Runs until the process ends.
void play_at_rate(std::shared_ptr<FakeDevice> device) {
    std::thread([device = std::move(device)] {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        double owed = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto now = Clock::now();
            const auto built = device->built();
            const double rate = built.empty() ? 0.0 : built.back().rate;
            owed += rate * std::chrono::duration<double>(now - last).count();
            last = now;
            const auto frames = static_cast<std::size_t>(owed);
            owed -= static_cast<double>(frames);
            if (frames > 0 && device->pump_output(frames)) device->clear_played();
        }
    }).detach();
}

// A stereo float output that takes every common rate and plays in real time.
std::shared_ptr<FakeHost> fake_output() {
    auto host = std::make_shared<FakeHost>();
    FakeDeviceModel model;
    model.name = std::string("Fake output");
    model.input = false;
    model.output = true;
    model.output_ranges =
        std::vector<ConfigRange>{{2, 8000, 192000, std::nullopt, SampleFormat::F32}};
    auto device = host->add(model);
    host->set_default_output(device);
    play_at_rate(std::move(device));
    return host;
}

// Where a test holds a job: the message text to wait at and the folder of the two files.
struct Hold {
    std::string text;
    fs::path folder;
    std::atomic<bool> used = false;
};

class HoldingChannel final : public ProgressChannel {
public:
    HoldingChannel(std::shared_ptr<ProgressChannel> inner, std::shared_ptr<Hold> hold)
        : m_inner(std::move(inner)), m_hold(std::move(hold)) {}

    bool send(std::string json) override {
        const bool hold =
            json.find(m_hold->text) != std::string::npos && !m_hold->used.exchange(true);
        const bool sent = m_inner->send(std::move(json));
        if (hold) {
            std::ofstream(m_hold->folder / "held") << "held\n";
            while (!fs::exists(m_hold->folder / "release")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return sent;
    }

private:
    std::shared_ptr<ProgressChannel> m_inner;
    std::shared_ptr<Hold> m_hold;
};

// When the program's calls arrived and how long it took over them, by command name.
class CallTimes {
public:
    void add(const std::string& name, std::chrono::system_clock::time_point arrived,
             std::chrono::steady_clock::duration took) {
        using Ms = std::chrono::duration<double, std::milli>;
        std::lock_guard guard(m_lock);
        m_times[name].push_back({Ms(arrived.time_since_epoch()).count(), Ms(took).count()});
    }

    std::string take() {
        std::lock_guard guard(m_lock);
        const std::string json = nlohmann::json(m_times).dump();
        m_times.clear();
        return json;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::vector<std::array<double, 2>>> m_times;
};

class TestHooks final : public CommandHandler {
public:
    explicit TestHooks(std::shared_ptr<CommandHandler> inner) : m_inner(std::move(inner)) {
        if (const char* text = std::getenv("SONDREL_TEST_APP_INFO_ERROR")) m_app_info_error = text;
        const char* text = std::getenv("SONDREL_TEST_HOLD");
        const char* folder = std::getenv("SONDREL_TEST_HOLD_DIR");
        if (text && folder) {
            m_hold = std::make_shared<Hold>();
            m_hold->text = text;
            m_hold->folder = folder;
        }
        if (std::getenv("SONDREL_TEST_TIMINGS")) m_times = std::make_shared<CallTimes>();
    }

    bool handle(CommandCall& call) override {
        if (m_app_info_error && call.name == "app_info") {
            call.reply->error(*m_app_info_error);
            return true;
        }
        if (m_hold) {
            call.channel = [lookup = std::move(call.channel), hold = m_hold](std::string_view text)
                -> std::expected<std::shared_ptr<ProgressChannel>, std::string> {
                auto channel = lookup(text);
                if (!channel) return channel;
                return std::make_shared<HoldingChannel>(std::move(*channel), hold);
            };
        }
        if (!m_times) return m_inner->handle(call);
        if (call.name == "test_timings") {
            call.reply->json(m_times->take());
            return true;
        }
        const std::string name = call.name;
        const auto arrived = std::chrono::system_clock::now();
        const auto start = std::chrono::steady_clock::now();
        const bool handled = m_inner->handle(call);
        m_times->add(name, arrived, std::chrono::steady_clock::now() - start);
        return handled;
    }

private:
    std::shared_ptr<CommandHandler> m_inner;
    std::optional<std::string> m_app_info_error;
    std::shared_ptr<Hold> m_hold;
    std::shared_ptr<CallTimes> m_times;
};

std::expected<Program, std::string> open_test_program() {
    AppSeams seams;
    seams.open_player = [host = fake_output()](std::vector<std::filesystem::path> files)
        -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<AudioPlayer>(std::move(files), host);
    };
    const bool devices = std::getenv("SONDREL_TEST_DEVICES") != nullptr;
    seams.open_input = devices ? test::scripted_device_opener() : test::fake_input_opener();
    auto app = App::open(std::move(seams));
    if (!app) return std::unexpected(std::move(app).error());
    CommandSeams commands;
    commands.list_devices = [devices] {
        if (devices) return test::scripted_device_list();
        return std::vector<InputDeviceDto>{{"fake:in", "Fake input", false, true, {44100, 48000}}};
    };
    auto program = program_over(std::move(*app), std::move(commands));
    program.handler = std::make_shared<TestHooks>(std::move(program.handler));
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    // Lives until the process ends, like the program's own threads that may still call it.
    auto* discogs = new test::FakeDiscogs();
    discogs->serve_release(4242, test::release_json(window_release()));
    discogs->set("/releases/5151", test::FakeReply::stall());
    discogs->set("/releases/6161", test::FakeReply::with_retry_after(429, "60"));
    setenv("SONDREL_DISCOGS_URL", discogs->base_url().c_str(), 1);
    return run(argc, argv, {open_test_program, {}});
}
