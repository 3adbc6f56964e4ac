// The recording screen polls the live view every 100 ms and each poll redoes the whole analysis of
// the recording so far; this measures one poll at the end of a two-hour recording (720,000
// windows).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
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

// Four sides of six 4:50 tracks with 3 s gaps, 40 s turn-overs, 20 s of silence at the end.
Envelope two_hour_envelope() {
    Levels levels;
    levels.add(10.0, -62.0f, 1.0f);
    for (int side = 0; side < kSides; ++side) {
        if (side > 0) levels.add(kFlipSecs, -62.0f, 1.0f);
        for (int track = 0; track < kTracksPerSide; ++track) {
            if (track > 0) levels.add(kGapSecs, -60.0f, 1.5f);
            levels.add(kTrackSecs, -18.0f, 6.0f);
        }
    }
    levels.add(20.0, -62.0f, 1.0f);
    std::vector<float> all = levels.take();
    all.resize(720'000, -62.0f);
    const double duration_secs = static_cast<double>(all.size()) * kHop;
    return Envelope{
        .levels = std::move(all), .hop_secs = kHop, .peak = 0.9, .duration_secs = duration_secs};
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

void BM_UpdateLiveTwoHours(benchmark::State& state) {
    const Envelope envelope = two_hour_envelope();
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
BENCHMARK(BM_UpdateLiveTwoHours)->Unit(benchmark::kMillisecond);

// The level statistics alone (one sort of every level), the largest share of each poll.
void BM_ReferenceStatsTwoHours(benchmark::State& state) {
    const Envelope envelope = two_hour_envelope();
    for (auto _ : state) {
        LevelStats stats = reference_stats(envelope);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_ReferenceStatsTwoHours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
