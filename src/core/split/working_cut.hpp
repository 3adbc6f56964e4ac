#pragma once
// A cut while it is being placed, and the one place its confidence and its flag are computed: from
// how sure it would be and the doubts found so far.

#include <vector>

#include "core/split/cuts.hpp"
#include "core/split/doubts.hpp"

namespace sondrel {

struct WorkingCut {
    double secs = 0.0;
    double sure = 0.0;  // a found cut's nearness and depth, a path cut's depth
    DoubtSet doubts;
    bool by_listing = true;  // placed against a listing, else on the best path without one
};

// Against a listing each kind of doubt leaves the cut a quarter as sure, once: the reasons of one
// kind (the rivals of a chosen gap, its faint sound, ...) are one guess, not several. A cut placed
// nowhere near a gap, or pushed away from its gap, is no surer than a guess at all. Without a
// listing a cut is as sure as its gap is deep where its count is sure, and a guess otherwise.
// Each doubt's row (doubt_row) says which of these it is.
double cut_confidence(const WorkingCut& cut);

// Whether the cut asks for the user's look: too unsure, or doubted in a way that always asks. Every
// doubt of a cut without a listing does; against a listing, those whose row says so: a cut found
// only by the wider search, one between tracks that misfit their listed lengths, and one pushed
// away from its gap.
bool cut_flagged(const WorkingCut& cut, const PlacementOptions& options);

// The cut at the gap best_gap_near chose, with the doubts of that choice.
WorkingCut snapped_cut(const SnappedCut& snapped);

// Pushes the cuts (in position order) apart as enforce_spacing does; a moved cut is doubted so.
void space_apart(double start_secs, double end_secs, std::vector<WorkingCut>& cuts);

// The cuts as placement returns them.
std::vector<PlacedCut> placed_cuts(const std::vector<WorkingCut>& cuts,
                                   const PlacementOptions& options);

}  // namespace sondrel
