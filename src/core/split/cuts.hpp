#pragma once
// Where the boundaries between a side's listed tracks go: each cut snapped to a detected gap near
// the time the listing predicts, or, without listed durations, chosen among the gaps by a best-path
// search. Pure functions; callers turn the seconds into frames themselves.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/treble.hpp"
#include "core/split/doubts.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// What placement reads of a run's options; the analysis hands its own on, and the review keeps
// them to place cuts again.
struct PlacementOptions {
    double snap_window_secs = 10.0;  // how far a cut may move to a detected gap
    double min_confidence = 0.3;     // cuts below this are flagged
    double cut_lead_secs = 0.0;      // lead placed before each cut

    bool operator==(const PlacementOptions&) const = default;
};

// One cut as cut placement returns it.
struct PlacedCut {
    double secs = 0.0;        // from the recording start
    double confidence = 0.0;  // 0 to 1
    bool flagged = false;     // needs the user's attention
    DoubtSet doubts;          // why the placement doubted it; none for a cut of the user's

    bool operator==(const PlacedCut&) const = default;
};

// A stretch of a recording in seconds.
struct SecsRange {
    double start_secs = 0.0;
    double end_secs = 0.0;

    bool operator==(const SecsRange&) const = default;
};

// A stretch of a recording and how it sounds in the treble; none where it has no treble.
struct TrebleStretch {
    SecsRange span;
    std::optional<Treble> treble;
};

// A listed boundary found near no gap, where the listing puts it (`expected`, the `boundary`-th
// of the side), and the stretches around it whose treble shows applause the boundary lies in:
// asked for by placement, their treble filled in by whoever reads the recording.
struct ApplauseAround {
    std::size_t boundary = 0;
    double expected = 0.0;
    std::vector<TrebleStretch> stretches;
};

struct CutPlacement {
    // Audio after the listed tracks and a long gap, kept out of the side.
    std::optional<SecsRange> hidden;
    // In increasing time order; normally one fewer than the side's tracks.
    std::vector<PlacedCut> cuts;
    double start_secs = 0.0;
    // The side end passed in, or the start of the gap in front of `hidden`.
    double end_secs = 0.0;
    // The listed boundaries found near no gap whose treble may place them, if heard.
    std::vector<ApplauseAround> applause_asked;
};

// Where a cut goes inside a gap: `cut_lead_secs` before the next track's first sound (the gap's
// end, or the earlier sound heard above the rumble), but never before the gap's start.
double cut_point(const Gap& gap, double cut_lead_secs);
double gap_midpoint(const Gap& gap);
// The gap's depth over 20 dB, clamped to [0, 1].
double depth_factor(const Gap& gap);
// Length times depth factor: how clearly the gap separates two tracks.
double gap_strength(const Gap& gap);

// How clearly a gap separates two tracks, in dB: its depth plus a share for its length, so that a
// gap of several seconds beats a sub-second dip a few dB deeper.
double gap_quality(const Gap& gap);

// The gaps lying strictly inside (lo, hi), in list order.
std::vector<Gap> gaps_within(std::span<const Gap> gaps, double lo, double hi);

struct SnappedCut {
    double secs = 0.0;
    double confidence = 0.0;       // as its doubts leave it
    DoubtSet doubts;               // a rival, a weak dip...: the choice is a guess
    std::size_t candidate = 0;     // the chosen gap's index in the candidates
    double sure_confidence = 0.0;  // without its doubts: its nearness and depth alone

    bool doubtful() const { return !doubts.empty(); }
};

// The candidate of the best quality whose cut point lies strictly inside (lo, hi) and whose
// midpoint (for a gap over twice the window long, or its cut point) is within `window` of
// `expected`; a silence bounding a pause with its neighbour counts with the whole pause. Of two
// silences around a phrase that go equally low, the listing or a much longer silence tells which
// (deeper only for the louder music beside it, the other is no likelier). Its confidence falls from
// the full depth factor with its middle or its cut point at `expected`, whichever is nearer, to
// half of it at the window's edge, and to a quarter of that where its doubts say the choice is a
// guess (Doubt lists them: a weak gap, a rival, faint sound...). None when no candidate qualifies.
// On a live side `applause_db` is the loudest applause heard between two silences elsewhere on it:
// a stretch about as quiet is applause too.
std::optional<SnappedCut> best_gap_near(double expected, double window, double lo, double hi,
                                        std::span<const Gap> candidates, double cut_lead_secs,
                                        std::optional<float> applause_db = std::nullopt);

// Pushes cuts (in position order) apart so that neighbours and the side ends are at least
// min(1 s, side length / (cuts + 1)) apart; every moved cut loses its confidence and is flagged
// (Doubt::moved_apart).
void enforce_spacing(double start_secs, double end_secs, std::vector<PlacedCut>& cuts);

// Whether `place_cuts` places the cuts of this side without listed lengths, and so judges its
// gaps by the sound on either side too (the stereo widths, where the gaps have them).
bool places_without_lengths(double start_secs, double end_secs,
                            std::span<const std::optional<double>> durations);

// The cuts of one side between `start_secs` and `end_secs`, with one optional listed duration per
// track in side order. A side of one track gets no cuts; a side needing cuts always gets them all.
// `applause` is the treble heard where an earlier placement asked (`applause_asked`): a listed
// boundary near no gap goes into the applause heard around it.
CutPlacement place_cuts(double start_secs, double end_secs, std::span<const Gap> gaps,
                        std::span<const std::optional<double>> durations,
                        const PlacementOptions& options,
                        std::span<const ApplauseAround> applause = {});

}  // namespace sondrel
