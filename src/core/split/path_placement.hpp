#pragma once
// The cuts of a side without every listed length: chosen among its gaps by the best path, and sure
// only where the count of cuts leaves no doubt which boundary each is.

#include <cstddef>
#include <span>
#include <vector>

#include "core/split/cuts.hpp"
#include "core/split/gaps.hpp"
#include "core/split/working_cut.hpp"

namespace sondrel {

// The `track_count - 1` cuts of the side from `start_secs` to `end_secs` among `gaps`, in order.
std::vector<WorkingCut> place_without_durations(double start_secs, double end_secs,
                                                std::span<const Gap> gaps, std::size_t track_count,
                                                const PlacementOptions& options);

}  // namespace sondrel
