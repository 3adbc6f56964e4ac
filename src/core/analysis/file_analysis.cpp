#include "core/analysis/file_analysis.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "core/audio/reader.hpp"
#include "core/split/gap_levels.hpp"
#include "core/split/gap_search.hpp"
#include "core/split/gap_widths.hpp"
#include "core/split/trim.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

constexpr const char* kThreadStopped = "analysis thread panicked";

// What one file's thread left behind: its result, or nothing when it stopped on an exception.
struct ThreadOutcome {
    std::optional<std::expected<FileAnalysis, AudioError>> result;
};

}  // namespace

std::expected<FileAnalysis, AudioError> analyze_file(const std::filesystem::path& path,
                                                     const FractionProgress& progress) {
    std::unique_ptr<AudioReader> reader = SONDREL_TRY(open_recording(path));
    const AudioFormat format = reader->format();
    const double total = static_cast<double>(std::max<std::uint64_t>(format.frames, 1));
    Envelope envelope = SONDREL_TRY(file_envelope(*reader, [&](std::uint64_t frames_done) {
        return progress(std::min(static_cast<double>(frames_done) / total, 1.0));
    }));

    FileAnalysis analysis;
    analysis.stats = median_stats(envelope);
    analysis.silent = silence_mask(envelope, analysis.stats);
    {
        // The gaps are found once; where the next track starts in each is judged again above the
        // rumble, on levels measured around the gaps' ends. The trimming keeps judging the side's
        // ends on the median's levels.
        const GapLevels gap_levels(envelope, analysis.stats, analysis.silent);
        const GapSearch search(envelope, gap_levels.stats(), gap_levels.silent());
        const std::vector<Gap> gaps = search.gaps({});
        // The music's last notes may ring on under the rumble into the run-out groove: measured
        // in the same read, on their own.
        std::vector<WindowSpan> run_out;
        if (const auto span = run_out_band_span(envelope, analysis.stats, analysis.silent)) {
            run_out.push_back(*span);
        }
        std::vector<BandLevels> bands = SONDREL_TRY(
            measure_band_groups(*reader, {gap_end_spans(envelope, gaps), std::move(run_out)},
                                envelope_window_frames(format.sample_rate)));
        analysis.band = std::move(bands[0]);
        analysis.run_out_band = std::move(bands[1]);
        // Whether a gap parts two different pieces is judged by their stereo width too, on sides
        // without listed lengths only: measured then, in these stretches whichever side asks. Few
        // sides ask, and measuring them for every side would slow loading by a twentieth.
        analysis.width_spans = gap_side_spans(envelope, gaps);
        analysis.gaps = search.gaps({&analysis.band, 0});
        // Whether a stretch between two gaps is applause is judged by its treble: measured here,
        // on this file's own thread, so that analysing a side under the program's lock need not
        // open the file again.
        analysis.trebles = SONDREL_TRY(measure_stretch_trebles(*reader, analysis.gaps));
    }
    analysis.envelope = std::move(envelope);
    analysis.format = format;
    return analysis;
}

std::expected<FileAnalysis, AudioError> analyze_file_job(const std::filesystem::path& path,
                                                         ProgressSink& sink, std::uint64_t index,
                                                         std::uint64_t count) {
    const std::string name = file_name_text(path);
    std::optional<std::uint64_t> last_percent;
    return analyze_file(path, [&](double fraction) {
        const auto percent = saturate_cast<std::uint64_t>(100.0 * fraction);
        if (percent != last_percent) {
            last_percent = percent;
            sink.report(Progress::Reading{index, count, name, fraction});
        }
        return !sink.cancelled();
    });
}

std::expected<LoadedRecordings, AnalyzeError> analyze_files(
    std::span<const std::filesystem::path> paths, ProgressSink& sink) {
    if (paths.empty()) return std::unexpected(AnalyzeError::no_files());

    const std::uint64_t count = paths.size();
    std::vector<ThreadOutcome> outcomes(paths.size());
    {
        // Declared after `outcomes`: leaving this block, also by an exception, joins every thread
        // before the outcomes go away.
        std::vector<std::jthread> threads;
        threads.reserve(paths.size());
        try {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                threads.emplace_back([&, i] {
                    try {
                        outcomes[i].result = analyze_file_job(paths[i], sink, i, count);
                    } catch (...) {
                        // Leaves the outcome empty; the join below turns it into an assertion.
                    }
                });
            }
        } catch (const std::system_error& error) {
            internal_assertion(std::string("could not start an analysis thread: ") + error.what());
        }
    }

    LoadedRecordings loaded;
    loaded.files.assign(paths.begin(), paths.end());
    loaded.analyses.reserve(paths.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].result) internal_assertion(kThreadStopped);
        auto& result = *outcomes[i].result;
        if (!result) {
            // Threads after the first failure count only if they stopped on an exception.
            for (std::size_t later = i + 1; later < outcomes.size(); ++later) {
                if (!outcomes[later].result) internal_assertion(kThreadStopped);
            }
            return std::unexpected(AnalyzeError(std::move(result).error()));
        }
        loaded.analyses.push_back(std::move(*result));
    }
    return loaded;
}

}  // namespace sondrel
