#include "core/split/working_cut.hpp"

#include <algorithm>
#include <bitset>

#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// The kinds of doubt against a listing, each lowering the confidence once.
enum class Kind : std::uint8_t {
    choice,         // the choice of the gap near the listing's time
    listing_place,  // the cut against the places the listing puts the boundary
    laying,
    pause,
    relay,
    unclaimed,
    misfit,
    ending,
    side,
    none,  // doubts that set the confidence or the flag instead
};
constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::none);

constexpr Kind kind_of(Doubt doubt) {
    switch (doubt) {
        case Doubt::beyond_listing:
        case Doubt::opens_in_gap:
            return Kind::listing_place;
        case Doubt::other_laying:
            return Kind::laying;
        case Doubt::pause_split:
            return Kind::pause;
        case Doubt::relaid_elsewhere:
            return Kind::relay;
        case Doubt::unclaimed_gap_before:
            return Kind::unclaimed;
        case Doubt::misfit:
        case Doubt::short_beside_doubt:
            return Kind::misfit;
        case Doubt::dip_before_ending:
            return Kind::ending;
        case Doubt::side_off_listing:
            return Kind::side;
        case Doubt::found_far:
        case Doubt::not_found:
        case Doubt::uncounted:
        case Doubt::likely_pause:
        case Doubt::crossing:
        case Doubt::ending_elsewhere:
        case Doubt::no_gap:
        case Doubt::moved_apart:
            return Kind::none;
        default:
            return Kind::choice;
    }
}

double path_confidence(const WorkingCut& cut) {
    const DoubtSet& doubts = cut.doubts;
    double confidence = cut.sure;
    if (doubts.has(Doubt::uncounted) || doubts.has(Doubt::likely_pause) ||
        doubts.has(Doubt::crossing) || doubts.has(Doubt::quieter_silence_beside) ||
        doubts.has(Doubt::end_uncertain) || doubts.has(Doubt::in_fade_in) ||
        doubts.has(Doubt::lone_note)) {
        confidence *= kPathConfidence;
    }
    if (doubts.has(Doubt::ending_elsewhere)) confidence = std::min(confidence, kPathConfidence);
    return confidence;
}

}  // namespace

double cut_confidence(const WorkingCut& cut) {
    const DoubtSet& doubts = cut.doubts;
    if (doubts.has(Doubt::not_found) || doubts.has(Doubt::no_gap) ||
        doubts.has(Doubt::moved_apart)) {
        return 0.0;
    }
    if (!cut.by_listing) return path_confidence(cut);
    std::bitset<kKinds> kinds;
    for (const Doubt doubt : doubts.list()) {
        if (kind_of(doubt) != Kind::none) kinds.set(static_cast<std::size_t>(kind_of(doubt)));
    }
    double confidence = cut.sure;
    for (std::size_t k = 0; k < kinds.count(); ++k) confidence *= kDoubtFactor;
    return confidence;
}

bool cut_flagged(const WorkingCut& cut, const PlacementOptions& options) {
    if (cut_confidence(cut) < options.min_confidence) return true;
    if (!cut.by_listing) return !cut.doubts.empty();
    return cut.doubts.has(Doubt::misfit) || cut.doubts.has(Doubt::short_beside_doubt) ||
           cut.doubts.has(Doubt::found_far) || cut.doubts.has(Doubt::moved_apart);
}

WorkingCut snapped_cut(const SnappedCut& snapped) {
    return {snapped.secs, snapped.sure_confidence, snapped.doubts, true};
}

void space_apart(double start_secs, double end_secs, std::vector<WorkingCut>& cuts) {
    std::vector<PlacedCut> spaced;
    spaced.reserve(cuts.size());
    for (const WorkingCut& cut : cuts) spaced.push_back({cut.secs, 1.0, false, {}});
    enforce_spacing(start_secs, end_secs, spaced);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        cuts[i].secs = spaced[i].secs;
        if (spaced[i].doubts.has(Doubt::moved_apart)) cuts[i].doubts.add(Doubt::moved_apart);
    }
}

std::vector<PlacedCut> placed_cuts(const std::vector<WorkingCut>& cuts,
                                   const PlacementOptions& options) {
    std::vector<PlacedCut> placed;
    placed.reserve(cuts.size());
    for (const WorkingCut& cut : cuts) {
        placed.push_back({cut.secs, cut_confidence(cut), cut_flagged(cut, options), cut.doubts});
    }
    return placed;
}

}  // namespace sondrel
