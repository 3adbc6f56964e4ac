/*
 * Turns working cuts into placed cuts by deriving a confidence and a flag from the doubts gathered
 * on each one. Rows looked up per doubt decide its effect, and cuts with a listing are scored by
 * different rules from those without. Spacing changes times and can add a doubt, so it has to run
 * before the final conversion for the scores to reflect it.
 */
#include "core/split/working_cut.hpp"

#include <algorithm>
#include <bitset>

#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// Whether any of the doubts has the property in its row.
template <class Property>
bool any_doubt(const DoubtSet& doubts, Property property) {
    for (std::size_t i = 0; i < kDoubtCount; ++i) {
        const auto doubt = static_cast<Doubt>(i);
        if (doubts.has(doubt) && property(doubt_row(doubt))) return true;
    }
    return false;
}

// Each effect applies at most once, however many doubts share it.
double path_confidence(const WorkingCut& cut) {
    const auto any_that = [&cut](WithoutListing effect) {
        return any_doubt(cut.doubts,
                         [effect](const DoubtRow& row) { return row.without_listing == effect; });
    };
    double confidence = cut.sure;
    if (any_that(WithoutListing::lowers)) confidence *= kPathConfidence;
    if (any_that(WithoutListing::caps)) confidence = std::min(confidence, kPathConfidence);
    return confidence;
}

}  // namespace

double cut_confidence(const WorkingCut& cut) {
    const auto makes_guess = [](const DoubtRow& row) { return row.sureness == Sureness::guess; };
    // A single guess outweighs everything else, including a high starting confidence.
    if (any_doubt(cut.doubts, makes_guess)) return 0.0;
    if (!cut.by_listing) return path_confidence(cut);
    // Doubts of the same kind count once: three doubts over two kinds give sure * kDoubtFactor *
    // kDoubtFactor.
    std::bitset<kDoubtKindCount> kinds;
    for (const Doubt doubt : cut.doubts.list()) {
        const DoubtKind kind = doubt_row(doubt).kind;
        if (kind != DoubtKind::none) kinds.set(static_cast<std::size_t>(kind));
    }
    double confidence = cut.sure;
    for (std::size_t k = 0; k < kinds.count(); ++k) confidence *= kDoubtFactor;
    return confidence;
}

bool cut_flagged(const WorkingCut& cut, const PlacementOptions& options) {
    // The comparison is strict, so a confidence equal to the minimum passes this test.
    if (cut_confidence(cut) < options.min_confidence) return true;
    // Without a listing, one doubt of whatever sort is enough to flag.
    if (!cut.by_listing) return !cut.doubts.empty();
    const auto always_flags = [](const DoubtRow& row) { return row.flagging == Flagging::always; };
    return any_doubt(cut.doubts, always_flags);
}

WorkingCut snapped_cut(const SnappedCut& snapped) {
    return {snapped.secs, snapped.sure_confidence, snapped.doubts, true};
}

void space_apart(double start_secs, double end_secs, std::vector<WorkingCut>& cuts) {
    std::vector<PlacedCut> spaced;
    spaced.reserve(cuts.size());
    // Only the times matter here; the confidence and flag are placeholders, and doubts start empty
    // so that a moved_apart found afterwards came from this spacing.
    for (const WorkingCut& cut : cuts) spaced.push_back({cut.secs, 1.0, false, {}});
    enforce_spacing(start_secs, end_secs, spaced);
    // Results are matched by index, which relies on enforce_spacing keeping the count and order.
    // Earlier doubts stay in place.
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
