#pragma once
// A listed cut found near no gap, on a live side whose applause runs from one track straight into
// the next with no silence: the treble of the stretches around where the listing puts the cut
// shows where the applause lies, and the boundary lies in it. Pure: the caller reads the treble.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/treble.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {

// A stretch of a recording and how it sounds in the treble; none where it has no treble.
struct TrebleStretch {
    SecsRange span;
    std::optional<Treble> treble;
};

// The stretches whose treble may place cut `i` of `cuts` (in position order, on the side from
// `start_secs` to `end_secs`): the snap window around it tiled by stretches as long as those the
// applause was measured over, clear of its neighbours. None for a cut not found by the listing
// alone.
std::vector<SecsRange> applause_search_stretches(std::span<const PlacedCut> cuts, std::size_t i,
                                                 double start_secs, double end_secs,
                                                 const PlacementOptions& options);

// `cut` moved into the run of applause among `stretches` (those asked for it, in order), no longer
// found nowhere; doubted where the run is short or another competes with it. Unchanged where no
// run of applause lies among them.
void place_in_applause(PlacedCut& cut, std::span<const TrebleStretch> stretches,
                       const PlacementOptions& options);

}  // namespace sondrel
