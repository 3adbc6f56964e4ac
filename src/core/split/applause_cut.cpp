/*
 * Tiles the time around a listed boundary into equal stretches and later, once their treble is
 * known, places the cut in the longest run of them that sounds like applause. The two public
 * functions work in turn: the caller fills in the treble between them and hands the stretches back
 * in time order. A cut found here starts from one fixed confidence and gathers doubts from the
 * runs it was chosen among.
 */
#include "core/split/applause_cut.hpp"

#include <algorithm>
#include <cmath>

#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// A run of applause-like stretches: the first and one past the last.
struct ApplauseRun {
    std::size_t first = 0;
    std::size_t end = 0;

    std::size_t length() const { return end - first; }
};

bool applause_like(const TrebleStretch& stretch) {
    return stretch.treble && stretch.treble->share_db >= kApplauseTrebleDb &&
           std::abs(stretch.treble->width_db) <= kApplauseTrebleWidthDb;
}

std::vector<ApplauseRun> applause_runs(std::span<const TrebleStretch> stretches) {
    std::vector<ApplauseRun> runs;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        if (!applause_like(stretches[k])) continue;
        // A run grows only by the next index, and only where the two stretches touch in time. A
        // run ending at `k` means `k` is at least 1, so `k - 1` stays in range.
        const bool joins = !runs.empty() && runs.back().end == k &&
                           stretches[k - 1].span.end_secs >= stretches[k].span.start_secs;
        if (joins) {
            runs.back().end = k + 1;
        } else {
            runs.push_back({k, k + 1});
        }
    }
    std::erase_if(runs,
                  [](const ApplauseRun& run) { return run.length() < kFewestApplauseStretches; });
    return runs;
}

}  // namespace

std::vector<SecsRange> applause_search_stretches(double expected, double prev, double next,
                                                 const PlacementOptions& options) {
    // Where the neighbours leave no room for one whole stretch, the loop below adds nothing and
    // the result is empty.
    const double from = std::max(expected - options.snap_window_secs, prev + kMaxSpacingSecs);
    const double to = std::min(expected + options.snap_window_secs, next - kMaxSpacingSecs);
    std::vector<SecsRange> stretches;
    for (double at = from; at + kTrebleSecs <= to; at += kTrebleSecs) {
        stretches.push_back({at, at + kTrebleSecs});
    }
    return stretches;
}

std::optional<WorkingCut> cut_in_applause(std::span<const TrebleStretch> stretches) {
    const std::vector<ApplauseRun> runs = applause_runs(stretches);
    if (runs.empty()) return std::nullopt;
    // Of runs equally long, `max_element` gives the first, so the earlier applause wins.
    const auto longest = std::ranges::max_element(runs, {}, &ApplauseRun::length);
    // The run's last stretch may already hold the next track's opening: the cut goes before it.
    WorkingCut placed{stretches[longest->end - 1].span.start_secs, kApplauseCutSure, {}, true};
    if (longest->length() < kClearApplauseStretches) placed.doubts.add(Doubt::weak_gap);
    if (runs.size() > 1) placed.doubts.add(Doubt::rival);
    return placed;
}

}  // namespace sondrel
