// The shipped program's commands, start-up and window over fake audio devices and a fake Discogs
// server, for the tests in the real window. Only the devices and the Discogs address differ from
// the sondrel program.
//
// The fake Discogs server answers release 4242: side A with tracks of 24 and 15 seconds, side B
// with 23 and 18 (listed lengths, the pause after a track counted in). The input plays that
// record once a recording starts (fake_input.hpp).

#include <cstdlib>
#include <memory>

#include "app/program.hpp"
#include "app/run.hpp"
#include "fake_input.hpp"
#include "player/fake_host.hpp"
#include "player/playback.hpp"
#include "support/fake_discogs.hpp"

namespace {

using namespace sondrel;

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

// A stereo float output that takes every common rate; nothing drains it, so playback stays put.
std::shared_ptr<FakeHost> fake_output() {
    auto host = std::make_shared<FakeHost>();
    FakeDeviceModel model;
    model.name = std::string("Fake output");
    model.input = false;
    model.output = true;
    model.output_ranges = std::vector<ConfigRange>{{2, 8000, 192000, std::nullopt, SampleFormat::F32}};
    host->set_default_output(host->add(model));
    return host;
}

std::expected<Program, std::string> open_test_program() {
    AppSeams seams;
    seams.open_player = [host = fake_output()](std::vector<std::filesystem::path> files)
        -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<AudioPlayer>(std::move(files), host);
    };
    seams.open_input = test::fake_input_opener();
    auto app = App::open(std::move(seams));
    if (!app) return std::unexpected(std::move(app).error());
    CommandSeams commands;
    commands.list_devices = [] {
        return std::vector<InputDeviceDto>{{"fake:in", "Fake input", false, true, {44100, 48000}}};
    };
    return program_over(std::move(*app), std::move(commands));
}

}  // namespace

int main(int argc, char** argv) {
    // Lives until the process ends, like the program's own threads that may still call it.
    auto* discogs = new test::FakeDiscogs();
    discogs->serve_release(4242, test::release_json(window_release()));
    setenv("SONDREL_DISCOGS_URL", discogs->base_url().c_str(), 1);
    return run(argc, argv, {open_test_program, {}});
}
