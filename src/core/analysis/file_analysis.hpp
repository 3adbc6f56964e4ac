#pragma once
// Loading recordings: every file is read on a thread of its own into its envelope, statistics,
// silence mask and gaps.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "core/analysis/analyze_error.hpp"
#include "core/analysis/side_treble.hpp"
#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/stereo_width.hpp"
#include "core/progress/progress.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

struct FileAnalysis {
    Envelope envelope;
    std::vector<bool> silent;  // one per envelope window, clicks filled
    std::vector<Gap> gaps;     // in time order
    AudioFormat format;
    // median_stats of the envelope: what `silent` was made with, and `gaps` unless gap_stats
    // sought them against the music's level.
    LevelStats stats;
    BandLevels band;  // the levels above the rumble around the ends of the gaps
    // The levels above the rumble where the recording's music ends, for its last notes.
    BandLevels run_out_band;
    // Where the stereo widths around the long gaps are measured, when a side placed without
    // listed lengths asks for them.
    std::vector<WindowSpan> width_spans;
    // The treble between gaps a pause's length apart, for applause.
    std::vector<StretchTreble> trebles;

    bool operator==(const FileAnalysis&) const = default;
};

struct LoadedRecordings {
    std::vector<std::filesystem::path> files;  // as given
    std::vector<FileAnalysis> analyses;        // one per file, same order

    bool operator==(const LoadedRecordings&) const = default;
};

// Receives the fraction read so far (0 to 1) after every block; false cancels.
using FractionProgress = std::function<bool(double fraction)>;

// Analyses every path on its own thread. The first failure in path order wins, whichever failed
// first in time; no paths gives AnalyzeError::no_files(). Reports "reading" at most once per whole
// percent per file and stops every thread after its current block once the sink is cancelled.
// A thread that stopped on an internal assertion rethrows it here, after all threads have ended.
std::expected<LoadedRecordings, AnalyzeError> analyze_files(
    std::span<const std::filesystem::path> paths, ProgressSink& sink);

// One file: open, envelope with progress, statistics, mask and gaps, and in the same read the
// levels and treble measured around the gaps.
std::expected<FileAnalysis, AudioError> analyze_file(const std::filesystem::path& path,
                                                     const FractionProgress& progress);

// The body of one file's thread: analyze_file reporting file `index` of `count` to the sink.
std::expected<FileAnalysis, AudioError> analyze_file_job(const std::filesystem::path& path,
                                                         ProgressSink& sink, std::uint64_t index,
                                                         std::uint64_t count);

}  // namespace sondrel
