#pragma once
// Which recording holds which side, and where the sides meet in a recording of the whole album.
// Pure functions of plain numbers: side lengths and track counts from the layout, gaps from the
// gap detection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/split/gaps.hpp"
#include "core/split/needle_lifts.hpp"

namespace sondrel {

// Every duration, or none as soon as one is missing; an empty list gives an empty list.
std::optional<std::vector<double>> collect_durations(
    std::span<const std::optional<double>> side_secs);

// The side each recording holds, by the recordings' order. Keeps the identity unless pairing the
// k-th shortest recording with the k-th shortest side lowers the summed length mismatch by at least
// 5 s. `side_secs` has one entry per recording.
std::vector<std::size_t> sorted_gap_candidates(std::span<const double> recording_secs,
                                               std::span<const std::optional<double>> side_secs);

// The gaps of a whole-album recording that separate consecutive sides, in time order: at most one
// per boundary, fewer when a boundary finds no gap. Only gaps and needle lifts strictly inside the
// music count. With one lift between every two sides the gaps holding the lifts are the flips;
// otherwise a gap holding a lift is a flip before any other. Without every side's length the track
// counts choose, avoiding sides far shorter than their listed length.
std::vector<Gap> map_tracks_to_gaps(std::span<const Gap> gaps, double music_start_secs,
                                    double music_end_secs,
                                    std::span<const std::optional<double>> side_secs,
                                    std::span<const std::uint64_t> side_track_counts,
                                    std::span<const TimeSpan> lifts = {});

// The boundary gaps chosen by track counts alone: nearby gaps merged into clusters, then the
// best-scoring clusters picked in time order, as many holding a needle lift as can be.
std::vector<Gap> map_without_durations(std::span<const Gap> gaps,
                                       std::span<const std::uint64_t> side_track_counts,
                                       std::span<const TimeSpan> lifts = {});

}  // namespace sondrel
