// The review's waveform request as the page makes it: 2,000 columns of the visible range, through
// the real App under its lock. Zoomed out the columns come from the level envelope the analysis
// already holds (about 5 ms is the aim); zoomed in to 10 s or less they come from exact sample
// peaks, read from the recording on disk when the range is new (at most 50 ms). The peer is sox
// reading and measuring the same 10 s of the file in the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/state/app.hpp"
#include "core/analysis/file_analysis.hpp"
#include "support/quiet_stubs.hpp"
#include "wav_header.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
constexpr int kTracks = 4;
constexpr double kTrackSecs = 150.0;
constexpr double kGapSecs = 3.0;
constexpr std::uint32_t kColumns = 2000;

// A folder of our own under the temporary folder, removed with everything in it at exit.
struct BenchFolder {
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sondrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void put_le16(std::string& out, std::int16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Ten minutes of 16-bit stereo: loud noise tracks with quiet gaps between them.
std::filesystem::path write_side(const std::filesystem::path& folder) {
    const double total = kGapSecs + kTracks * (kTrackSecs + kGapSecs);
    const auto frames = static_cast<std::uint64_t>(total * kRate);
    std::string bytes = bench::pcm_wav_header(kChannels, kRate, 16, frames);
    bytes.reserve(bytes.size() + frames * kChannels * 2);
    std::uint32_t state = 7;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const double at = static_cast<double>(frame) / kRate;
        const double in_cycle = at - kGapSecs - std::floor((at - kGapSecs) / (kTrackSecs + kGapSecs)) *
                                                    (kTrackSecs + kGapSecs);
        const bool loud = at >= kGapSecs && in_cycle < kTrackSecs;
        for (int c = 0; c < kChannels; ++c) {
            state = state * 1664525U + 1013904223U;
            const int noise = static_cast<int>(state >> 16) - 32768;
            put_le16(bytes, static_cast<std::int16_t>(loud ? noise / 3 : noise / 3000));
        }
    }
    const auto path = folder / "side A.wav";
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Release side_release() {
    Release release;
    release.id = 5;
    release.title = "Bench";
    release.artist = "Noise";
    for (int i = 0; i < kTracks; ++i) {
        Track track;
        track.position = "A" + std::to_string(i + 1);
        track.title = "Track " + std::to_string(i + 1);
        track.duration = std::chrono::seconds(static_cast<long>(kTrackSecs + kGapSecs));
        track.duration_source = DurationSource::Discogs;
        release.tracks.push_back(track);
    }
    return release;
}

struct Bench {
    BenchFolder folder;
    std::filesystem::path side;
    std::unique_ptr<AppHolder> holder;
};

// The App with its review open on the side, made once per run.
Bench& bench() {
    static Bench* made = [] {
        auto* b = new Bench;
        b->side = write_side(b->folder.path);
        AppSeams seams;
        seams.open_player = [](std::vector<std::filesystem::path>)
            -> std::expected<std::unique_ptr<Player>, std::string> {
            return std::make_unique<test::SilentPlayer>();
        };
        auto app = App::from_config({b->folder.path / "config.toml", b->folder.path / "cache"},
                                    std::move(seams));
        if (!app) std::abort();
        b->holder = std::make_unique<AppHolder>(std::move(*app));
        App& a = b->holder->app;
        test::QuietSink quiet;
        auto loaded = analyze_files(std::vector{b->side}, quiet);
        if (!loaded || !a.set_files({b->side})) std::abort();
        a.finish_load(std::move(*loaded));
        a.store_identify_outcome(
            IdentifyOutcome{IdentifyOutcome::Found{"the release given", {}, side_release()}});
        if (!a.open_review(true)) std::abort();
        return b;
    }();
    return *made;
}

std::vector<std::uint8_t> request(std::uint32_t columns) {
    AppHolder& holder = *bench().holder;
    std::lock_guard lock(holder.mutex);
    auto bytes = holder.app.review_waveform(columns);
    if (!bytes) std::abort();
    return std::move(*bytes);
}

void act(const ReviewAction& action) {
    AppHolder& holder = *bench().holder;
    std::lock_guard lock(holder.mutex);
    if (!holder.app.apply_review_action(action)) std::abort();
}

bool zoomed_to_peaks() {
    AppHolder& holder = *bench().holder;
    std::lock_guard lock(holder.mutex);
    return holder.app.review_state()->true_peaks;
}

void zoom_out_fully() {
    for (int i = 0; i < 40; ++i) act(ReviewAction::ZoomOut{});
}

void zoom_in_to_peaks() {
    act(ReviewAction::Next{});  // the first cut, inside the side
    while (!zoomed_to_peaks()) act(ReviewAction::ZoomIn{});
}

void BM_ReviewWaveformEnvelope(benchmark::State& state) {
    zoom_out_fully();
    for (auto _ : state) benchmark::DoNotOptimize(request(kColumns));
}
BENCHMARK(BM_ReviewWaveformEnvelope)->Unit(benchmark::kMillisecond);

// Exact peaks of a range already read: scrolling back and forth within the cache.
void BM_ReviewWaveformExactCached(benchmark::State& state) {
    zoom_out_fully();
    zoom_in_to_peaks();
    request(kColumns);
    for (auto _ : state) benchmark::DoNotOptimize(request(kColumns));
}
BENCHMARK(BM_ReviewWaveformExactCached)->Unit(benchmark::kMillisecond);

// Exact peaks of a new range each time: the view jumps far enough that the audio comes off disk.
void BM_ReviewWaveformExactFromDisk(benchmark::State& state) {
    zoom_out_fully();
    zoom_in_to_peaks();
    double by = 12.0;
    for (auto _ : state) {
        state.PauseTiming();
        act(ReviewAction::Scroll{by});
        by = -by;
        state.ResumeTiming();
        benchmark::DoNotOptimize(request(kColumns));
    }
}
BENCHMARK(BM_ReviewWaveformExactFromDisk)->Unit(benchmark::kMillisecond);

// The peer: sox reading the same file's 10 s at the first cut and measuring its peaks.
void BM_PeerSoxStat10s(benchmark::State& state) {
    const std::string command =
        "sox '" + bench().side.string() + "' -n trim 150 10 stat 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    }
}
BENCHMARK(BM_PeerSoxStat10s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sondrel

BENCHMARK_MAIN();
