// Cut placement without listed durations over many candidate gaps, and the analysis of a four-side
// album from envelopes already in memory (the analyze command runs it holding the program's lock).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/split/gaps.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {
namespace {

// Each gap starts 0.5 to 3 s after the previous one ends and lasts 0.5 to 3 s, so the list comes
// out sorted and free of overlaps. The fixed seed gives the same gaps on every run.
void BM_PlaceCutsWithoutDurations(benchmark::State& state) {
    const auto gap_count = static_cast<std::size_t>(state.range(0));
    const auto track_count = static_cast<std::size_t>(state.range(1));
    std::mt19937 random(1);
    std::uniform_real_distribution<double> spacing(0.5, 3.0);
    std::uniform_real_distribution<double> length(0.5, 3.0);
    std::uniform_real_distribution<float> depth(3.0F, 30.0F);
    std::vector<Gap> gaps;
    double at = 1.0;
    for (std::size_t i = 0; i < gap_count; ++i) {
        at += spacing(random);
        const double secs = length(random);
        gaps.push_back({at, at + secs, depth(random)});
        at += secs;
    }
    // The vector's size still tells place_cuts the number of tracks, though no entry holds a
    // length.
    const std::vector<std::optional<double>> durations(track_count, std::nullopt);
    for (auto _ : state) {
        // The range ends 1 s after the last gap, so every gap lies inside it.
        CutPlacement placement = place_cuts(0.0, at + 1.0, gaps, durations, PlacementOptions{});
        benchmark::DoNotOptimize(placement);
    }
    state.counters["gaps"] = static_cast<double>(gap_count);
    state.counters["tracks"] = static_cast<double>(track_count);
}
// The arguments are the gap count, then the track count, in the order state.range reads them.
BENCHMARK(BM_PlaceCutsWithoutDurations)->Args({2000, 12})->Unit(benchmark::kMillisecond);

constexpr double kHopSecs = 0.01;
constexpr std::uint32_t kRate = 44100;

// A stretch at one nominal level. recording_of turns it into 10 ms windows, so 2 s becomes 200 of
// them.
struct Piece {
    double secs;
    float level;
};

// One recorded side: lead-in groove noise, tracks of music between short silences, and run-out
// groove noise after a pause.
void add_side(std::vector<Piece>& pieces, std::span<const double> track_secs) {
    // Pieces are appended, so repeated calls can lay several sides end to end in one recording.
    pieces.push_back({1.0, -62.0F});
    pieces.push_back({2.0, -46.0F});
    for (std::size_t i = 0; i < track_secs.size(); ++i) {
        // Silence goes only between tracks: five tracks get four silences, and the first one
        // follows the groove noise directly.
        if (i > 0) pieces.push_back({2.0, -62.0F});
        pieces.push_back({track_secs[i], -18.0F});
    }
    pieces.push_back({2.0, -62.0F});
    pieces.push_back({8.0, -46.0F});
    pieces.push_back({1.0, -62.0F});
}

// The recording's envelope with a level ripple, analysed as loading analyses a file.
FileAnalysis recording_of(const std::vector<Piece>& pieces, std::mt19937& random) {
    // Every window gets its own offset, so no piece is perfectly flat. The caller's generator
    // carries on from side to side, which gives each side different noise.
    std::normal_distribution<float> ripple(0.0F, 3.0F);
    FileAnalysis analysis;
    analysis.envelope.hop_secs = kHopSecs;
    for (const Piece& piece : pieces) {
        const auto windows = static_cast<std::size_t>(piece.secs / kHopSecs);
        for (std::size_t w = 0; w < windows; ++w) {
            analysis.envelope.levels.push_back(piece.level + ripple(random));
        }
    }
    // Duration and frame count derive from the windows really written, so they agree with the
    // envelope.
    const std::size_t count = analysis.envelope.levels.size();
    analysis.envelope.duration_secs = static_cast<double>(count) * kHopSecs;
    analysis.envelope.peak = 0.5;
    analysis.format.sample_rate = kRate;
    // 441 is kRate times kHopSecs, the frames in one window; it must change with either constant.
    analysis.format.frames = count * 441;
    analysis.format.channels = 2;
    analysis.format.bits = 16;
    // The order matters: the mask needs the statistics, and the gap search needs both.
    analysis.stats = median_stats(analysis.envelope);
    analysis.silent = silence_mask(analysis.envelope, analysis.stats);
    analysis.gaps = find_gaps(analysis.envelope, analysis.stats, analysis.silent);
    return analysis;
}

// Track lengths in seconds, one row per side. Both the synthetic audio and the release are built
// from this table, so they describe the same album.
const std::vector<std::vector<double>> kAlbum{{312, 245, 401, 198, 287},
                                              {356, 221, 264, 333},
                                              {290, 410, 187, 305, 240},
                                              {276, 349, 230, 388}};

Release album_release() {
    // Indexed by side, so kAlbum may hold at most as many rows as there are letters here.
    const char letters[] = {'A', 'B', 'C', 'D'};
    Release release;
    for (std::size_t s = 0; s < kAlbum.size(); ++s) {
        for (std::size_t t = 0; t < kAlbum[s].size(); ++t) {
            Track track;
            track.position = std::string(1, letters[s]) + std::to_string(t + 1);
            track.title = "Track " + track.position;
            // The extra 2 s cover the silence that add_side puts after each track: 312 s of music
            // is listed as 314 s.
            track.duration = std::chrono::seconds(static_cast<long>(kAlbum[s][t]) + 2);
            release.tracks.push_back(track);
        }
    }
    return release;
}

void run_analysis(benchmark::State& state, const LoadedRecordings& loaded) {
    const Release release = album_release();
    std::size_t cuts = 0;
    std::size_t sides = 0;
    for (auto _ : state) {
        auto analysis = analyze_recordings(loaded, release, AnalysisOptions{});
        // SkipWithError does not leave the loop by itself; the break also keeps the code below
        // from reading a failed result.
        if (!analysis) {
            state.SkipWithError("analysis failed");
            break;
        }
        // Starting from zero in each iteration makes the counter report one analysis, not the sum
        // over all iterations.
        cuts = 0;
        sides = analysis->sides.size();
        for (const SideAnalysis& side : analysis->sides) cuts += side.cuts.size();
        benchmark::DoNotOptimize(analysis);
    }
    std::size_t windows = 0;
    for (const FileAnalysis& analysis : loaded.analyses) windows += analysis.envelope.levels.size();
    state.counters["sides"] = static_cast<double>(sides);
    state.counters["cuts"] = static_cast<double>(cuts);
    state.counters["windows"] = static_cast<double>(windows);
}

void BM_AnalyzeFourSideFiles(benchmark::State& state) {
    std::mt19937 random(2);
    LoadedRecordings loaded;
    for (std::size_t s = 0; s < kAlbum.size(); ++s) {
        std::vector<Piece> pieces;
        add_side(pieces, kAlbum[s]);
        // A file and its analysis are added together, so both lists share the same index.
        loaded.files.emplace_back("side" + std::to_string(s + 1) + ".wav");
        loaded.analyses.push_back(recording_of(pieces, random));
    }
    run_analysis(state, loaded);
}
BENCHMARK(BM_AnalyzeFourSideFiles)->Unit(benchmark::kMillisecond);

void BM_AnalyzeWholeAlbumFile(benchmark::State& state) {
    std::mt19937 random(3);
    std::vector<Piece> pieces;
    for (std::size_t s = 0; s < kAlbum.size(); ++s) {
        // With the 1 s of quiet that ends one side and begins the next, this makes 8 s of silence
        // between sides, against 2 s between tracks.
        if (s > 0) pieces.push_back({6.0, -62.0F});
        add_side(pieces, kAlbum[s]);
    }
    LoadedRecordings loaded;
    loaded.files.emplace_back("album.wav");
    loaded.analyses.push_back(recording_of(pieces, random));
    run_analysis(state, loaded);
}
BENCHMARK(BM_AnalyzeWholeAlbumFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sondrel

BENCHMARK_MAIN();
