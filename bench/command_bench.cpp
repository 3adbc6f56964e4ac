// A page command's round trip through the handler: decoding, the App lock, the body and the reply.
// review_apply answers a JSON review view and review_waveform 8,192 columns of raw bytes; each is
// measured beside the same work called on the App directly, the handler's own cost being the
// difference.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/commands/command_dispatch.hpp"
#include "app/records/action_dto.hpp"
#include "app/review/review_view.hpp"
#include "core/analysis/file_analysis.hpp"
#include "support/quiet_stubs.hpp"
#include "wav_header.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// These give a side of 2 + 4 * (45 + 2) = 190 seconds, or 8,379,000 frames, about 33.5 MB of
// samples.
constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
constexpr int kTracksPerSide = 4;
constexpr int kTrackSecs = 45;
constexpr int kGapSecs = 2;

// Noise tracks at about -20 dB between near-silent gaps, 16-bit stereo.
fs::path write_side(const fs::path& folder, char letter) {
    const std::uint64_t frames =
        std::uint64_t{kRate} * (kGapSecs + kTracksPerSide * (kTrackSecs + kGapSecs));
    const fs::path path = folder / (std::string("side-") + letter + ".wav");
    std::ofstream out(path, std::ios::binary);
    // The header can go first because the frame count is known beforehand; it must equal the
    // number of frames the loop produces.
    out << bench::pcm_wav_header(kChannels, kRate, 16, frames);
    // The letter is the seed, so the two sides differ from each other while a rerun with the same
    // library gives the same samples.
    std::mt19937 random(static_cast<unsigned>(letter));
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<char> block;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const std::uint64_t secs = frame / kRate;
        // Seconds 0 and 1 are the opening gap, 2 to 46 the first track, 47 and 48 a gap, and 49
        // starts the second track. The first test also keeps the unsigned subtraction from
        // wrapping below second 2.
        const bool in_track = secs >= kGapSecs && (secs - kGapSecs) % (kTrackSecs + kGapSecs) <
                                                      static_cast<std::uint64_t>(kTrackSecs);
        // Full scale lies nearly eleven standard deviations out at 3000, so the cast to 16 bits
        // does not overflow in practice. A scale of 3 is about -81 dB.
        const double scale = in_track ? 3000.0 : 3.0;
        for (int channel = 0; channel < kChannels; ++channel) {
            const auto sample = static_cast<std::int16_t>(std::lround(noise(random) * scale));
            // WAV samples are stored low byte first, whatever the byte order of the machine.
            block.push_back(static_cast<char>(sample & 0xff));
            block.push_back(static_cast<char>((sample >> 8) & 0xff));
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return path;
}

// Tracks run A1 to A4, then B1 to B4. Each duration includes the gap after the track, so a side's
// four add up to 4 * 47 = 188 seconds, the written 190 less the opening gap.
Release two_side_release() {
    Release release;
    release.id = 1;
    release.title = "Bench Album";
    release.artist = "Bench";
    for (const char letter : {'A', 'B'}) {
        for (int i = 1; i <= kTracksPerSide; ++i) {
            Track track;
            track.position = std::string(1, letter) + std::to_string(i);
            track.title = "Song " + track.position;
            track.duration = std::chrono::seconds(kTrackSecs + kGapSecs);
            track.duration_source = DurationSource::Discogs;
            release.tracks.push_back(std::move(track));
        }
    }
    return release;
}

// An App with a review open over two sides, behind the handler.
struct Bench {
    fs::path folder;
    std::shared_ptr<AppHolder> holder;
    std::shared_ptr<CommandDispatch> handler;

    // The steps build on each other: the files are written before they are analysed, the app
    // receives the files, their analysis and the release in turn, and only then is the review
    // opened. Each failure that is checked throws, so no benchmark runs on a half-made app.
    Bench() {
        folder = fs::temp_directory_path() / ("sondrel-command-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::vector<fs::path> files{write_side(folder, 'A'), write_side(folder, 'B')};
        AppSeams seams;
        seams.open_player =
            [](std::vector<fs::path>) -> std::expected<std::unique_ptr<Player>, std::string> {
            return std::make_unique<test::SilentPlayer>();
        };
        auto app = App::from_config(ConfigPaths{folder / "config.toml", folder / "cache"}, seams);
        if (!app) throw std::runtime_error(app.error());
        test::QuietSink sink;
        auto loaded = analyze_files(files, sink);
        if (!loaded) throw std::runtime_error(loaded.error().message());
        if (!app->set_files(files)) throw std::runtime_error("set_files");
        app->finish_load(std::move(*loaded));
        app->store_identify_outcome(
            IdentifyOutcome{IdentifyOutcome::Found{"the release given", {}, two_side_release()}});
        auto opened = app->open_review(true);
        if (!opened) throw std::runtime_error(opened.error());
        // The app moves into the holder here, so from now on it is reached through holder->app.
        // The handler shares this holder, which puts both ways of calling on one app and one
        // mutex.
        holder = std::make_shared<AppHolder>(std::move(*app));
        handler = std::make_shared<CommandDispatch>(holder, std::make_shared<BlockingPool>(),
                                                    CommandSeams{});
    }
    // The review is closed while the holder is still alive and before its files are removed. The
    // error code keeps a failed removal from throwing out of the destructor.
    ~Bench() {
        holder->app.close_review();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Built at the first call and shared by all four benchmarks, so the review's position carries over
// from one to the next. It is destroyed at program exit, which removes the folder.
Bench& bench() {
    static Bench made;
    return made;
}

// Keeps the length of a reply and drops its contents. An error reply throws, so that a refused
// command does not pass for a measured one.
class KeptReply final : public CommandReply {
public:
    void json(std::string text) override { size = text.size(); }
    void bytes(std::vector<std::uint8_t> body) override { size = body.size(); }
    void error(std::string text) override { throw std::runtime_error(text); }
    std::size_t size = 0;
};

// The size is read as soon as handle returns, so the reply must have been given by then; without
// one the result would be 0.
std::size_t round_trip(const std::string& name, const std::string& args) {
    auto reply = std::make_shared<KeptReply>();
    CommandCall call{name, CommandArgs{CommandArgs::Kind::Json, args}, {}, reply};
    bench().handler->handle(call);
    return reply->size;
}

// Next and previous marker in turn, so that every step changes the view.
void BM_ReviewApplyThroughHandler(benchmark::State& state) {
    std::size_t bytes = 0;
    bool forward = true;
    for (auto _ : state) {
        bytes = round_trip("review_apply", forward ? R"({"action":{"kind":"next"}})"
                                                   : R"({"action":{"kind":"prev"}})");
        forward = !forward;
    }
    // This is the size of the last reply, not a mean: after an even number of iterations it
    // belongs to a prev.
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReviewApplyThroughHandler)->Unit(benchmark::kMicrosecond);

void BM_ReviewApplyOnTheApp(benchmark::State& state) {
    AppHolder& holder = *bench().holder;
    std::size_t bytes = 0;
    bool forward = true;
    for (auto _ : state) {
        std::string text;
        {
            // The lock covers both the action and the writing of the JSON, which reads the view;
            // the size is taken after it is released.
            std::lock_guard lock(holder.mutex);
            auto view = holder.app.apply_review_action(
                forward ? ReviewAction{ReviewAction::Next{}} : ReviewAction{ReviewAction::Prev{}});
            text = review_view_json(*view);
        }
        bytes = text.size();
        forward = !forward;
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReviewApplyOnTheApp)->Unit(benchmark::kMicrosecond);

void BM_ReviewWaveformThroughHandler(benchmark::State& state) {
    std::size_t bytes = 0;
    // The column count must stay equal to the one in the direct benchmark below, or the difference
    // between the two no longer shows the handler's cost.
    for (auto _ : state) bytes = round_trip("review_waveform", R"({"columns":8192})");
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReviewWaveformThroughHandler)->Unit(benchmark::kMicrosecond);

void BM_ReviewWaveformOnTheApp(benchmark::State& state) {
    AppHolder& holder = *bench().holder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Taken anew in each iteration, so that locking is part of the time here as well.
        std::lock_guard lock(holder.mutex);
        bytes = holder.app.review_waveform(8192)->size();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReviewWaveformOnTheApp)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sondrel

// Defines main, so it stands outside the namespaces.
BENCHMARK_MAIN();
