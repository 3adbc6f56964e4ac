#pragma once
// The cuts of a side whose every track has a listed length: each snapped to a gap near where the
// listing puts it, then judged against the other ways the listing may lie on the side.

#include <optional>
#include <span>
#include <vector>

#include "core/split/cuts.hpp"
#include "core/split/gaps.hpp"
#include "core/split/working_cut.hpp"

namespace sondrel {

// The cuts, and where the listed tracks end: at `end_secs`, or before the hidden audio after them.
struct ListedCuts {
    std::vector<WorkingCut> cuts;
    std::optional<SecsRange> hidden;
    double end_secs = 0.0;
    std::vector<ApplauseAround> applause_asked;  // boundaries near no gap, to hear the treble of
};

// `applause` is the treble heard around boundaries an earlier placement found near no gap.
ListedCuts place_with_durations(double start_secs, double end_secs, std::span<const Gap> gaps,
                                std::span<const double> durations, const PlacementOptions& options,
                                std::span<const ApplauseAround> applause = {});

}  // namespace sondrel
