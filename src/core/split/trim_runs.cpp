/*
 * Takes runs off the ends of a side's ordered list, in place, when their medians lie too far under
 * reference_db. The two burst passes cut only at a long pause, and only where the whole stretch to
 * be dropped, its inner pauses included, has a low median. At the start, quiet_opening can veto a
 * cut, so that a long audible opening stays.
 */
#include "core/split/trim_runs.hpp"

#include <algorithm>

#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

bool faint(TrimLevels& side, const WindowRun& run) {
    return side.below(run, side.reference_db - kFaintBelowMusicDb);
}

bool short_quiet(TrimLevels& side, const WindowRun& run) {
    return run.end - run.start <= side.windows.short_run &&
           side.below(run, side.reference_db - kQuietBelowMusicDb);
}

// Whether windows [from, to) before the music lie audibly above the groove noise for longer
// than a lead-in groove plays: a quiet opening, such as an ambience, not the needle finding
// the groove.
bool quiet_opening(TrimLevels& side, std::size_t from, std::size_t to) {
    return to - from > windows_for_secs(kLongestLeadInSecs, side.windows.hop) &&
           side.medians.reaches(from, to, side.floor_db + kAudiblyAboveFloorDb);
}

}  // namespace

void drop_faint_ends(TrimLevels& side, std::vector<WindowRun>& runs) {
    while (!runs.empty() && faint(side, runs.back())) runs.pop_back();
    std::size_t first = 0;
    while (first < runs.size() && faint(side, runs[first])) ++first;
    // A list not emptied above ends in a run that is not faint, so `first` stays inside it; an
    // empty one never reaches front(). With `first` at 0 the range is empty and nothing is erased.
    if (first < runs.size() && quiet_opening(side, runs.front().start, runs[first].start)) return;
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(first));
}

void drop_run_out_tail(TrimLevels& side, std::vector<WindowRun>& runs) {
    const std::size_t count = runs.size();
    if (count < 2) return;
    std::size_t quiet = 0;
    while (quiet < count && short_quiet(side, runs[count - 1 - quiet])) ++quiet;
    const std::size_t last_end = runs.back().end;
    // The earliest pause is tried first, so the longest tail goes. At least two runs must follow
    // the cut, so a lone burst stays: of 5 runs with the last 3 quiet, j is 2, then 3.
    for (std::size_t j = std::max<std::size_t>(count - quiet, 1); j + 2 <= count; ++j) {
        if (runs[j].start - runs[j - 1].end >= side.windows.long_pause &&
            side.below({runs[j].start, last_end}, side.reference_db - kGrooveBelowMusicDb)) {
            runs.resize(j);
            return;
        }
    }
}

void drop_lead_in_head(TrimLevels& side, std::vector<WindowRun>& runs) {
    const std::size_t count = runs.size();
    if (count < 3) return;
    std::size_t quiet = 0;
    while (quiet < count && short_quiet(side, runs[quiet])) ++quiet;
    const std::size_t first_start = runs.front().start;
    // Counts down to drop the longest head first: of 5 runs with the first 3 quiet, j is 3, then
    // 2. The limit of count - 1 keeps the last run even when all are quiet.
    for (std::size_t j = std::min(quiet, count - 1); j >= 2; --j) {
        if (runs[j].start - runs[j - 1].end >= side.windows.long_pause &&
            side.below({first_start, runs[j - 1].end}, side.reference_db - kGrooveBelowMusicDb) &&
            !quiet_opening(side, first_start, runs[j].start)) {
            runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(j));
            return;
        }
    }
}

}  // namespace sondrel
