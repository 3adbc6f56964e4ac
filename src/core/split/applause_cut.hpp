#pragma once
// A listed cut found near no gap, on a live side whose applause runs from one track straight into
// the next with no silence: the treble of the stretches around where the listing puts the cut
// shows where the applause lies, and the boundary lies in it. Pure: the caller reads the treble.

#include <optional>
#include <span>
#include <vector>

#include "core/split/cuts.hpp"
#include "core/split/working_cut.hpp"

namespace sondrel {

// The stretches whose treble may place a boundary the listing puts at `expected`, between cuts
// (or side ends) at `prev` and `next`: the snap window around it tiled by stretches as long as
// those the applause was measured over, clear of its neighbours.
std::vector<SecsRange> applause_search_stretches(double expected, double prev, double next,
                                                 const PlacementOptions& options);

// The cut in the run of applause among `stretches` (those asked for it, in order); doubted where
// the run is short or another competes with it. None where no run of applause lies among them.
std::optional<WorkingCut> cut_in_applause(std::span<const TrebleStretch> stretches);

}  // namespace sondrel
