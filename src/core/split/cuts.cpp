/*
 * Places the cuts of one side and holds the small gap measures that placement rests on.
 * `place_cuts` first completes the listed lengths, then hands the side to one of two searches: by
 * length when none is missing, by the gaps alone when some still are. Both return working cuts
 * that `placed_cuts` turns into the final ones. `enforce_spacing` is a separate step on finished
 * cuts and expects them in position order.
 */
#include "core/split/cuts.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/split/listed_placement.hpp"
#include "core/split/path_placement.hpp"
#include "core/split/tuning.hpp"
#include "core/split/working_cut.hpp"

namespace sondrel {

double cut_point(const Gap& gap, double cut_lead_secs) {
    // A gap from 100 to 104 s with sound heard 1 s early and a lead of 0.5 s gives 102.5; a lead
    // of 5 s would give 98, so the gap's start, 100, is taken.
    return std::max(gap.start, gap.end - gap.early_secs - cut_lead_secs);
}

double gap_midpoint(const Gap& gap) {
    return (gap.start + gap.end) / 2.0;
}

double depth_factor(const Gap& gap) {
    return static_cast<double>(std::clamp(gap.depth / 20.0f, 0.0f, 1.0f));
}

double gap_strength(const Gap& gap) {
    return (gap.end - gap.start) * depth_factor(gap);
}

std::vector<Gap> gaps_within(std::span<const Gap> gaps, double lo, double hi) {
    std::vector<Gap> inside;
    for (const Gap& gap : gaps) {
        if (lo < gap.start && gap.end < hi) inside.push_back(gap);
    }
    return inside;
}

double gap_quality(const Gap& gap) {
    // Within the clamp, a gap ten times as long gains `kLengthDbPerDecade` dB; beyond either bound
    // its length changes nothing more.
    const double length =
        std::clamp(gap.end - gap.start, kShortestQualitySecs, kLongestQualitySecs);
    return static_cast<double>(gap.depth) + kLengthDbPerDecade * std::log10(length);
}

void enforce_spacing(double start_secs, double end_secs, std::vector<PlacedCut>& cuts) {
    if (cuts.empty()) return;
    // Dividing by one more than the cuts makes the spacing fit even a crowded side: five cuts in 3
    // s get 0.5 s each.
    const double spacing =
        std::min(kMaxSpacingSecs, (end_secs - start_secs) / static_cast<double>(cuts.size() + 1));
    std::vector<double> before(cuts.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) before[i] = cuts[i].secs;

    // The first pass pushes cuts later and may run past the side's end; the second pulls them back
    // from there. With 1 s spacing on a side from 0 to 10 s, cuts at 9.5 and 9.6 become 9.5 and
    // 10.5, then 8 and 9. The spacing fits the side, so the second pass does not press the first
    // cut against the start.
    double prev = start_secs;
    for (PlacedCut& cut : cuts) {
        cut.secs = std::max(cut.secs, prev + spacing);
        prev = cut.secs;
    }
    double next = end_secs;
    for (std::size_t i = cuts.size(); i-- > 0;) {
        cuts[i].secs = std::min(cuts[i].secs, next - spacing);
        next = cuts[i].secs;
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // Compares with the positions before both passes, so only a cut that ends up elsewhere
        // loses its confidence.
        if (cuts[i].secs != before[i]) {
            cuts[i].confidence = 0.0;
            cuts[i].flagged = true;
            cuts[i].doubts.add(Doubt::moved_apart);
        }
    }
}

namespace {

// The listed lengths, with one missing among several filled in, and how many are still missing
// (0 where none is left).
struct KnownLengths {
    std::vector<double> secs;
    std::size_t missing = 0;
};

KnownLengths known_lengths(double start_secs, double end_secs,
                           std::span<const std::optional<double>> durations) {
    const std::size_t track_count = durations.size();
    std::vector<double> known;
    known.reserve(track_count);
    std::size_t missing_at = track_count;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < track_count; ++i) {
        if (durations[i]) {
            known.push_back(*durations[i]);
        } else {
            ++missing;
            missing_at = i;
            // The zero holds the track's place, so that indexes still match the side's order.
            known.push_back(0.0);
        }
    }
    // One missing length among several is whatever the others leave of the side.
    if (track_count >= 2 && missing == 1) {
        double sum = 0.0;
        for (std::size_t i = 0; i < track_count; ++i) {
            if (i != missing_at) sum += known[i];
        }
        const double remainder = (end_secs - start_secs) - sum;
        // On a side of 1200 s, listed lengths of 300 and 400 s leave 500 for the third. Where the
        // others already fill the side, the length stays missing and the side is placed without
        // lengths.
        if (remainder > 0.0) {
            known[missing_at] = remainder;
            missing = 0;
        }
    }
    return {std::move(known), missing};
}

}  // namespace

bool places_without_lengths(double start_secs, double end_secs,
                            std::span<const std::optional<double>> durations) {
    // Asks the same helper as `place_cuts`, so the two agree on a length filled in from the
    // remainder. A lone track is excluded, as it needs no cut.
    return known_lengths(start_secs, end_secs, durations).missing > 0 && durations.size() >= 2;
}

CutPlacement place_cuts(double start_secs, double end_secs, std::span<const Gap> gaps,
                        std::span<const std::optional<double>> durations,
                        const PlacementOptions& options,
                        std::span<const ApplauseAround> applause) {
    CutPlacement placement;
    placement.start_secs = start_secs;
    placement.end_secs = end_secs;
    const std::size_t track_count = durations.size();
    const KnownLengths known = known_lengths(start_secs, end_secs, durations);

    if (known.missing == 0) {
        ListedCuts listed =
            place_with_durations(start_secs, end_secs, gaps, known.secs, options, applause);
        placement.cuts = placed_cuts(listed.cuts, options);
        placement.hidden = listed.hidden;
        // Replaces the end passed in, since the listed placement may end the side earlier and hide
        // what follows.
        placement.end_secs = listed.end_secs;
        placement.applause_asked = std::move(listed.applause_asked);
    } else if (track_count >= 2) {
        placement.cuts = placed_cuts(
            place_without_durations(start_secs, end_secs, gaps, track_count, options), options);
    }
    // A lone track without a listed length needs no cuts, and the gaps inside it say nothing.
    return placement;
}

}  // namespace sondrel
