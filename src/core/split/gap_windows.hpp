#pragma once
// The window counts the gap finding reads, shared by its stages: the silences and their ends judged
// on the plain levels, and the evidence of where the next track starts.

#include <algorithm>
#include <cstddef>

#include "core/audio/level_stats.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {

// a + b, at most `limit` (a <= limit).
inline std::size_t add_up_to(std::size_t a, std::size_t b, std::size_t limit) {
    return b > limit - a ? limit : a + b;
}

// A count of windows that a search steps or reads by, so never none.
inline std::size_t at_least_one(std::size_t windows) {
    return std::max<std::size_t>(windows, 1);
}

// The window counts of the durations the gap finding reads, at one envelope's hop.
struct GapWindows {
    explicit GapWindows(double hop)
        : shortest_gap(windows_for_secs(kShortestGapSecs, hop)),
          merge(windows_for_secs(kMergeGapsSecs, hop)),
          context(windows_for_secs(kGapContextSecs, hop)),
          onset_silence(windows_for_secs(kOnsetSilenceSecs, hop)),
          note(at_least_one(windows_for_secs(kNoteSecs, hop))),
          rising(at_least_one(windows_for_secs(kRisingSecs, hop))),
          faint_pause(windows_for_secs(kFaintPauseSecs, hop)),
          second(at_least_one(windows_for_secs(1.0, hop))),
          half_second(at_least_one(windows_for_secs(0.5, hop))),
          step_shortest(windows_for_secs(kStepSecs, hop)),
          long_quiet(windows_for_secs(kLongQuietStretchSecs, hop)),
          hop_secs(hop) {}

    std::size_t shortest_gap, merge, context, onset_silence;
    std::size_t note, rising, faint_pause;
    std::size_t second, half_second, step_shortest, long_quiet;
    double hop_secs;
};

}  // namespace sondrel
