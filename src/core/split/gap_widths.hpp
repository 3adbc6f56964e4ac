#pragma once
// The stereo widths on either side of a gap: where they are worth measuring, and the widths a gap
// takes from the measured windows. Two tracks are mixed apart and mostly differ in width, where a
// piece resuming after a pause keeps its own.

#include <cstddef>
#include <span>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/stereo_width.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// Where widths are worth measuring: the seconds of sound before and after each gap long enough to
// part two tracks.
std::vector<WindowSpan> gap_side_spans(const Envelope& envelope, std::span<const Gap> gaps);

// The windows `add_stereo_widths` reads for the long gaps of `gaps` (found in an envelope of
// `hop_secs` windows whose window 0 is window `first_window` of the recording).
std::vector<WindowSpan> gap_width_reach(std::span<const Gap> gaps, double hop_secs,
                                        std::size_t first_window);

// Sets the widths before and after each long enough gap from the measured windows that `silent`
// (one per window of the envelope the gaps were found in, whose window 0 is window `first_window`
// of the recording) holds as sound. A gap with too little of its sound measured keeps none.
void add_stereo_widths(std::span<Gap> gaps, double hop_secs, const std::vector<bool>& silent,
                       std::size_t first_window, const StereoWidths& widths);

}  // namespace sondrel
