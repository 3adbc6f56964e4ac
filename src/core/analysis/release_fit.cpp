/*
 * Measures how far each listed side length is from the music actually recorded. Releases whose
 * side count cannot match the recordings, or that lack a length, are turned away first, which the
 * later indexing relies on. With one recording per side each is trimmed whole and paired with a
 * side; a single recording of several sides is cut into ranges first. Both ways fill one list in
 * the release's side order.
 */
#include "core/analysis/release_fit.hpp"

#include <cmath>

#include "core/analysis/analyze.hpp"
#include "core/analysis/side_listing.hpp"
#include "core/split/trim.hpp"
#include "core/split/mapping.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// The trimmed length of [start, end] of a recording, or the whole stretch when it holds no sound.
double music_length(const FileAnalysis& analysis, double start_secs, double end_secs) {
    auto trimmed =
        trim_side(analysis.envelope, analysis.stats, analysis.silent, start_secs, end_secs);
    if (trimmed) return trimmed->end_secs - trimmed->start_secs;
    return end_secs - start_secs;
}

}  // namespace

ReleaseFit score_release_fit(const LoadedRecordings& loaded, const Release& release) {
    const SideListing listing = list_sides(release);
    const std::size_t side_count = listing.sides.size();
    const std::size_t file_count = loaded.analyses.size();
    // This also turns away an empty set of recordings, so `front()` below has an element.
    if (side_count == 0 || (file_count != 1 && file_count != side_count)) {
        return {ReleaseFit::SideCount{side_count, file_count}};
    }
    const std::vector<std::optional<double>>& side_secs = listing.side_secs;
    const std::optional<std::vector<double>> listed = collect_durations(side_secs);
    if (!listed) return {ReleaseFit::NoDurations{}};

    std::vector<double> differences(side_count, 0.0);
    // One recording of a one-sided release comes here too, and is not cut into ranges.
    if (file_count == side_count) {
        std::vector<double> lengths;
        for (const FileAnalysis& analysis : loaded.analyses) {
            lengths.push_back(music_length(analysis, 0.0, recording_secs(analysis)));
        }
        // `held[i]` is the side recording i is taken to hold, so results are stored by side and
        // not by file: lengths 1200 and 1000 held as {1, 0} against listed 990 and 1210 give 10
        // for both sides.
        const std::vector<std::size_t> held = sorted_gap_candidates(lengths, side_secs);
        SONDREL_ASSERT(held.size() == file_count, "one side per recording");
        for (std::size_t i = 0; i < file_count; ++i) {
            SONDREL_ASSERT(held[i] < side_count, "assigned side exists");
            differences[held[i]] = std::abs(lengths[i] - (*listed)[held[i]]);
        }
    } else {
        const FileAnalysis& album = loaded.analyses.front();
        const std::vector<SecsRange> ranges = side_extent(album, side_secs, listing.track_counts);
        for (std::size_t i = 0; i < side_count; ++i) {
            if (i < ranges.size()) {
                const double length = music_length(album, ranges[i].start_secs, ranges[i].end_secs);
                differences[i] = std::abs(length - (*listed)[i]);
            } else {
                // With no range for this side nothing is trimmed: a listed 1100 seconds counts as
                // a difference of 1100.
                differences[i] = (*listed)[i];
            }
        }
    }
    return {ReleaseFit::Differences{std::move(differences)}};
}

}  // namespace sondrel
