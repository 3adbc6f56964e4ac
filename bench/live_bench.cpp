// The recording screen polls the live view while recording; this measures one poll after an hour
// (360,000 windows: two sides ended, the third just begun) and at the end of a two-hour recording
// (720,000 windows), beside the level statistics of the same envelope computed afresh (one sort of
// every level), the figure a poll that recomputed them each time could not beat. BM_FollowLive is
// update_live as the program calls it (one LiveAnalysis, rerun every 200 ms of audio); its
// median_ms counter is the median of its calls. BM_PollLive is the poll as the program pays it:
// the snapshot of the recorder's live envelope and then the update, timed together, the snapshot
// taken fresh each time (reused:0, the old way) beside the one refilled in place (reused:1), with
// the median on the thread's own clock and the page faults a poll takes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/analysis/live.hpp"

namespace {

using namespace sondrel;

constexpr double kHop = 0.01;

class Levels {
public:
    Levels& add(double secs, float level_db, float spread_db) {
        const auto windows = static_cast<std::size_t>(secs / kHop + 0.5);
        for (std::size_t i = 0; i < windows; ++i) {
            m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
            const float unit = static_cast<float>(m_state >> 40) / static_cast<float>(1 << 24);
            m_levels.push_back(level_db + spread_db * (2.0f * unit - 1.0f));
        }
        return *this;
    }
    std::vector<float> take() { return std::move(m_levels); }

private:
    std::vector<float> m_levels;
    std::uint64_t m_state = 0x5eed;
};

constexpr int kSides = 4;
constexpr int kTracksPerSide = 6;
constexpr double kTrackSecs = 290.0;
constexpr double kGapSecs = 3.0;
constexpr double kFlipSecs = 40.0;
constexpr double kIntroSecs = 15.0;
constexpr float kBandBelowDb = 12.0f;

// Four sides of six 4:50 tracks with 3 s gaps, each opening with 15 s at 20 dB under the music,
// 40 s turn-overs, 20 s of silence at the end; the first `windows` of them.
Envelope recorded_envelope(std::size_t windows) {
    Levels levels;
    levels.add(10.0, -62.0f, 1.0f);
    for (int side = 0; side < kSides; ++side) {
        if (side > 0) levels.add(kFlipSecs, -62.0f, 1.0f);
        for (int track = 0; track < kTracksPerSide; ++track) {
            if (track > 0) levels.add(kGapSecs, -60.0f, 1.5f);
            levels.add(kIntroSecs, -38.0f, 4.0f);
            levels.add(kTrackSecs - kIntroSecs, -18.0f, 6.0f);
        }
    }
    levels.add(20.0, -62.0f, 1.0f);
    std::vector<float> all = levels.take();
    all.resize(windows, -62.0f);
    const double duration_secs = static_cast<double>(all.size()) * kHop;
    // Above the rumble, as the recorder measures it too: the same shape, lower.
    std::vector<float> band = all;
    for (float& level : band) level -= kBandBelowDb;
    return Envelope{.levels = std::move(all),
                    .hop_secs = kHop,
                    .peak = 0.9,
                    .duration_secs = duration_secs,
                    .window_peaks = {},
                    .band_levels = std::move(band)};
}

Release four_side_release() {
    Release release;
    release.title = "Double album";
    for (int side = 0; side < kSides; ++side) {
        for (int track = 0; track < kTracksPerSide; ++track) {
            Track entry;
            entry.position =
                std::string(1, static_cast<char>('A' + side)) + std::to_string(track + 1);
            entry.title = "Track " + entry.position;
            entry.duration = std::chrono::seconds(static_cast<std::int64_t>(kTrackSecs));
            entry.duration_source = DurationSource::Discogs;
            release.tracks.push_back(std::move(entry));
        }
    }
    return release;
}

constexpr std::size_t kOneHour = 360'000;
constexpr std::size_t kTwoHours = 720'000;

void BM_UpdateLive(benchmark::State& state) {
    const Envelope envelope = recorded_envelope(static_cast<std::size_t>(state.range(0)));
    const Release release = four_side_release();
    const AnalysisOptions options{
        .snap_window_secs = 10.0, .min_confidence = 0.3, .cut_lead_secs = 0.0, .trim = true};
    for (auto _ : state) {
        LiveView view = update_live(envelope, release, options);
        benchmark::DoNotOptimize(view);
    }
    const LiveView view = update_live(envelope, release, options);
    state.counters["sides_ended"] = static_cast<double>(
        std::count_if(view.sides.begin(), view.sides.end(),
                      [](const LiveSide& side) { return side.end_secs.has_value(); }));
    state.counters["gaps"] = static_cast<double>(view.gaps.size());
    state.counters["finished"] = view.finished ? 1.0 : 0.0;
}
BENCHMARK(BM_UpdateLive)->Arg(kOneHour)->Arg(kTwoHours)->Unit(benchmark::kMillisecond);

// Refreshes as the recording screen makes them, each 200 ms of audio after the one before, with the
// statistics of what came before kept; the recording passes the hour (or two) mark meanwhile.
constexpr int kRefreshes = 200;
constexpr std::size_t kRefreshWindows = 20;

void BM_FollowLive(benchmark::State& state) {
    const auto windows = static_cast<std::size_t>(state.range(0));
    const std::size_t first = windows - kRefreshWindows * kRefreshes / 2;
    const Envelope whole = recorded_envelope(first + kRefreshWindows * (kRefreshes + 1));
    const auto first_windows = [&](std::size_t count) {
        Envelope envelope = whole;
        envelope.levels.resize(count);
        envelope.band_levels.resize(count);
        envelope.duration_secs = static_cast<double>(count) * kHop;
        return envelope;
    };
    const Release release = four_side_release();
    const AnalysisOptions options{
        .snap_window_secs = 10.0, .min_confidence = 0.3, .cut_lead_secs = 0.0, .trim = true};
    LiveAnalysis analysis;
    benchmark::DoNotOptimize(analysis.update(first_windows(first), release, options));
    std::size_t count = first;
    std::vector<double> call_ms;
    for (auto _ : state) {
        state.PauseTiming();
        count += kRefreshWindows;
        const Envelope snapshot = first_windows(count);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        LiveView view = analysis.update(snapshot, release, options);
        call_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count());
        benchmark::DoNotOptimize(view);
    }
    std::ranges::sort(call_ms);
    state.counters["median_ms"] = call_ms.empty() ? 0.0 : call_ms[call_ms.size() / 2];
}
BENCHMARK(BM_FollowLive)
    ->Arg(kOneHour)
    ->Arg(kTwoHours)
    ->Iterations(kRefreshes)
    ->Unit(benchmark::kMillisecond);

// The page faults the calling thread has taken so far, and the CPU time it has used.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median_of_calls(std::vector<double> ms) {
    std::ranges::sort(ms);
    return ms.empty() ? 0.0 : ms[ms.size() / 2];
}

// The recorder's writer thread adding windows until the envelope holds `windows` of `whole`.
void grow(LiveEnvelope& live, const Envelope& whole, std::size_t windows) {
    const auto from = static_cast<std::ptrdiff_t>(live.levels.size());
    const auto to = static_cast<std::ptrdiff_t>(windows);
    live.levels.insert(live.levels.end(), whole.levels.begin() + from, whole.levels.begin() + to);
    live.band_levels.insert(live.band_levels.end(), whole.band_levels.begin() + from,
                            whole.band_levels.begin() + to);
}

// The recorder's live envelope holding the first `windows` of `whole`, as a recording at 44.1 kHz
// leaves it (its window lasts kHop).
LiveEnvelope live_envelope_of(const Envelope& whole, std::size_t windows) {
    LiveEnvelope live;
    live_envelope_reset(live, 44100, 2);
    live.peak = whole.peak;
    // The recorder's vectors grow on its writer thread: here they never need to.
    live.levels.reserve(whole.levels.size());
    live.band_levels.reserve(whole.band_levels.size());
    grow(live, whole, windows);
    return live;
}

// The figures of kRefreshes polls: wall and thread-clock milliseconds of each, and the page faults
// of them all.
struct Polls {
    std::vector<double> ms;
    std::vector<double> cpu_ms;
    long faults = 0;
};

// Polls as the recording screen makes them, each kRefreshWindows after the one before, from
// `first` windows of `whole` on: a fresh snapshot each time, or one refilled in place.
Polls poll_live(const Envelope& whole, std::size_t first, bool reused) {
    const Release release = four_side_release();
    const AnalysisOptions options{
        .snap_window_secs = 10.0, .min_confidence = 0.3, .cut_lead_secs = 0.0, .trim = true};
    LiveEnvelope live = live_envelope_of(whole, first);
    LiveAnalysis analysis;
    Envelope snapshot;  // the program's own, refilled from poll to poll
    const auto poll = [&] {
        if (!reused) return analysis.update(live_envelope_snapshot(live), release, options);
        live_envelope_snapshot_into(live, snapshot);
        return analysis.update(snapshot, release, options);
    };
    benchmark::DoNotOptimize(poll());
    Polls polls;
    for (int i = 1; i <= kRefreshes; ++i) {
        grow(live, whole, first + kRefreshWindows * static_cast<std::size_t>(i));
        const long faults_before = minor_faults();
        const double cpu_before = thread_cpu_ms();
        const auto began = std::chrono::steady_clock::now();
        LiveView view = poll();
        polls.ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count());
        polls.cpu_ms.push_back(thread_cpu_ms() - cpu_before);
        polls.faults += minor_faults() - faults_before;
        benchmark::DoNotOptimize(view);
    }
    return polls;
}

void BM_PollLive(benchmark::State& state) {
    const auto windows = static_cast<std::size_t>(state.range(0));
    const bool reused = state.range(1) != 0;
    const std::size_t first = windows - kRefreshWindows * kRefreshes / 2;
    const Envelope whole = recorded_envelope(first + kRefreshWindows * (kRefreshes + 1));
    Polls polls;
    for (auto _ : state) {
        // The program polls from a thread of its own (the one serving the page), whose heap the
        // snapshots come from, not the main thread's.
        std::thread poller([&] { polls = poll_live(whole, first, reused); });
        poller.join();
    }
    state.counters["median_ms"] = median_of_calls(polls.ms);
    // The same on the thread's own clock, which a loaded machine's waits leave out.
    state.counters["median_cpu_ms"] = median_of_calls(polls.cpu_ms);
    state.counters["faults_per_poll"] =
        static_cast<double>(polls.faults) / static_cast<double>(kRefreshes);
}
BENCHMARK(BM_PollLive)
    ->ArgNames({"windows", "reused"})
    ->ArgsProduct({{kOneHour, kTwoHours}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The level statistics alone, computed afresh.
void BM_ReferenceStats(benchmark::State& state) {
    const Envelope envelope = recorded_envelope(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LevelStats stats = reference_stats(envelope);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_ReferenceStats)->Arg(kOneHour)->Arg(kTwoHours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
