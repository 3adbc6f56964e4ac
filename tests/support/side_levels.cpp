/*
 * Builds analysis results directly from levels, without any audio, and wraps them with listed
 * tracks, releases and file names. Each piece becomes a run of equal envelope windows, from which
 * the statistics, silence mask and gaps are then computed by the core functions. That order is
 * fixed, since each step takes the results of those before it.
 */
#include "support/side_levels.hpp"

#include <cmath>

#include "core/split/gap_levels.hpp"
#include "core/split/gaps.hpp"

namespace sondrel::test {

FileAnalysis recording_of(std::initializer_list<LevelPiece> pieces) {
    return recording_of(std::vector<LevelPiece>(pieces));
}

FileAnalysis recording_of(const std::vector<LevelPiece>& pieces) {
    constexpr std::uint32_t kRate = 44100;
    // 441 frames at 44100 Hz last exactly the 0.01 s hop, so the frame count and duration agree
    // with the envelope.
    constexpr std::uint64_t kWindowFrames = 441;
    FileAnalysis analysis;
    analysis.envelope.hop_secs = 0.01;
    for (const LevelPiece& piece : pieces) {
        // There are 100 windows to a second: 2.5 s becomes 250 windows, or 110250 frames. A piece
        // shorter than 5 ms rounds to none.
        const auto windows = static_cast<std::size_t>(std::llround(piece.secs * 100.0));
        analysis.envelope.levels.insert(analysis.envelope.levels.end(), windows, piece.level_db);
    }
    const std::uint64_t frames = analysis.envelope.levels.size() * kWindowFrames;
    analysis.envelope.duration_secs = static_cast<double>(frames) / kRate;
    analysis.envelope.peak = 0.5;
    analysis.format = AudioFormat{frames, kRate, 2, 16, Container::Wav, false};
    analysis.stats = median_stats(analysis.envelope);
    analysis.silent = silence_mask(analysis.envelope, analysis.stats);
    const GapLevels gap_levels(analysis.envelope, analysis.stats, analysis.silent);
    analysis.gaps = find_gaps(analysis.envelope, gap_levels.stats(), gap_levels.silent());
    return analysis;
}

Track listed_track(std::string position, long secs, std::string title) {
    Track track;
    track.position = std::move(position);
    // The default title reads track.position, because the `position` parameter has already been
    // moved from.
    track.title = title.empty() ? "Song " + track.position : std::move(title);
    // Zero is kept as a real duration; only negative values leave it unset.
    if (secs >= 0) {
        track.duration = std::chrono::seconds(secs);
        track.duration_source = DurationSource::Discogs;
    }
    return track;
}

Release release_of(std::vector<Track> tracks) {
    Release release;
    release.id = 1;
    release.title = "Test Album";
    release.tracks = std::move(tracks);
    return release;
}

LoadedRecordings loaded_of(std::vector<FileAnalysis> analyses) {
    LoadedRecordings loaded;
    // Names are made before the analyses are moved away, one for each, so files and analyses match
    // by index.
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        loaded.files.push_back("side" + std::to_string(i + 1) + ".wav");
    }
    loaded.analyses = std::move(analyses);
    return loaded;
}

}  // namespace sondrel::test
