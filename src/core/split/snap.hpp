#pragma once
// The choice of a gap near where a listing puts a boundary, and the doubts of that choice.

#include <optional>

#include "core/split/cuts.hpp"
#include "core/split/side_gaps.hpp"

namespace sondrel {

// Where the listing puts a boundary, how far from there a cut may go, and between what.
struct SnapTarget {
    double expected = 0.0;
    double window = 0.0;
    double lo = 0.0;  // a cut lies strictly between lo and hi
    double hi = 0.0;
    double cut_lead_secs = 0.0;
};

// How far a candidate lies from the expected cut: its midpoint's distance, or for a gap over twice
// the window long its cut point's when nearer: a long silence ending where the listing puts the
// next track is where a person cuts, though its middle lies far from there.
double distance_to_expected(const Gap& gap, const SnapTarget& target);

// best_gap_near over a side's candidates.
std::optional<SnappedCut> snap_near(const SideGaps& side, const SnapTarget& target);

}  // namespace sondrel
