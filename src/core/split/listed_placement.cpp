#include "core/split/listed_placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/split/applause_cut.hpp"
#include "core/split/side_gaps.hpp"
#include "core/split/snap.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kNoGap = std::numeric_limits<std::size_t>::max();

// How a cut was found.
enum class Found {
    near,           // at a clear gap near where the listing puts it
    near_in_doubt,  // at a gap near there, with a rival or a weak dip
    wide,           // at a clear gap by the wider search
    wide_in_doubt,  // at a gap by the wider search, with a rival or a weak dip
    applause,       // in the applause heard around the listing's time, no gap near
    nowhere,        // at the listing's time, no gap found
};

// How far a track of `secs` lies outside what its listed length allows (negative: shorter): the
// length as listed or as scaled to the side, give or take the listing's rounding and errors and
// the gaps a track may or may not count.
double listing_misfit(double secs, double listed, double scale) {
    const double slack = kListingSlackSecs + kListingSlackShare * listed;
    const double shortest = std::min(listed, scale * listed) - slack;
    const double longest = std::max(listed, scale * listed) + slack;
    if (secs < shortest) return secs - shortest;
    if (secs > longest) return secs - longest;
    return 0.0;
}

// Where the listed tracks end: before a long gap with unlisted audio after it, or at the side's
// end.
struct ListingEnd {
    std::optional<SecsRange> hidden;
    double end_secs = 0.0;
    std::optional<Gap> gap;  // the gap before the hidden audio

    void at(const Gap& ending, double side_end) {
        hidden = SecsRange{cut_point(ending, 0.0), side_end};
        end_secs = ending.start;
        gap = ending;
    }
};

// Of the long gaps late enough to end the listed tracks, the one nearest to where the listing ends
// them: a long pause late in the last track must not cut it short, and the gap before a short last
// track is no end of the listing (it must lie past half of the last track). Nor is a pause when
// the sound after it makes the side match the listing far better than without. A silence holding
// the listed end counted from the start ends the listing however early it starts: the last track's
// silent tail, which its listed length counts, runs into the gap before unlisted audio.
ListingEnd listing_end(double start_secs, double end_secs, std::span<const Gap> gaps,
                       std::span<const double> durations, double total) {
    const double listed_end = start_secs + total;
    const double last_half = durations.empty() ? 0.0 : durations.back() / 2.0;
    const double whole_side_misfit = std::abs(end_secs - listed_end);
    auto may_end_listing = [&](const Gap& gap) {
        const bool holds_listed_end = gap.start < listed_end && listed_end < gap.end;
        const bool late = gap.start >= start_secs + kHiddenAfterFraction * total &&
                          gap.start >= listed_end - last_half;
        return (late || holds_listed_end) && long_gap_before_audio(gap, end_secs) &&
               kHiddenFitFactor * whole_side_misfit >= std::abs(gap.start - listed_end);
    };
    ListingEnd end{std::nullopt, end_secs, std::nullopt};
    for (const Gap& gap : gaps_within(gaps, start_secs, end_secs)) {
        if (may_end_listing(gap) && (!end.hidden || std::abs(gap.start - listed_end) <
                                                        std::abs(end.end_secs - listed_end))) {
            end.at(gap, end_secs);
        }
    }
    return end;
}

// A side laid against its listing: where it lies, the listed lengths and the scale between the
// two, its candidate gaps, the options of the run and the applause heard around boundaries an
// earlier placement found near no gap.
struct ListedSide {
    double start_secs = 0.0;
    double end_secs = 0.0;  // where the listed tracks end
    std::span<const double> durations;
    double total = 0.0;
    double scale = 1.0;
    SideGaps gaps;
    const PlacementOptions& options;
    std::span<const ApplauseAround> applause;

    std::size_t needed() const { return durations.empty() ? 0 : durations.size() - 1; }
    SnapTarget near(double expected, double lo, double hi) const {
        return {expected, options.snap_window_secs, lo, hi, options.cut_lead_secs};
    }
};

// Where a listing's boundaries may lie on a side whose length differs from the listed total: the
// listing spread over the side (a speed error), or counted unscaled from the side's start (a last
// track whose silent tail was trimmed as run-out, lead-in or run-out left at the end) or from its
// end (lead-in left at the start).
enum class Anchor { spread, from_start, from_end };

// The cuts of one way of laying the listing on the side, after the first search near each place
// it puts a boundary.
struct LaidCuts {
    std::vector<WorkingCut> cuts;
    std::vector<Found> found;
    std::vector<std::size_t> candidate;  // the chosen candidate of each cut found near
    std::vector<double> expected;
    std::size_t sure = 0;     // cuts found near, neither doubtful nor flagged
    double confidence = 0.0;  // of all cuts found near, summed
};

// The places the listing puts one boundary: as laid (`expected`), and the span of every way of
// laying it, spread over the side or counted from either end.
struct ListedPlaces {
    double expected = 0.0;
    double lo = 0.0;
    double hi = 0.0;
};

ListedPlaces listed_places(const ListedSide& side, Anchor anchor, double running, double prev) {
    const double spread = side.start_secs + side.scale * running;
    const double from_start = side.start_secs + running;
    const double from_end = side.end_secs - (side.total - running);
    const double anchored = anchor == Anchor::spread       ? spread
                            : anchor == Anchor::from_start ? from_start
                                                           : from_end;
    const double expected = std::max(prev, anchored);
    const double spread_after = std::max(prev, spread);
    return {expected, std::min({expected, spread_after, from_start, from_end}),
            std::max({expected, spread_after, from_start, from_end})};
}

// Whether a candidate other than `chosen` (nor the other silence of its pause) may take the cut
// near the listing's time and puts it among the listed places, after `prev`.
bool another_cut_among(const ListedSide& side, const ListedPlaces& places, double prev,
                       std::size_t chosen) {
    const SnapTarget target = side.near(places.expected, prev, kInfinity);
    for (std::size_t j = 0; j < side.gaps.size(); ++j) {
        const double point = cut_point(side.gaps[j], side.options.cut_lead_secs);
        if (point > prev && places.lo <= point && point <= places.hi &&
            distance_to_expected(side.gaps[j], target) <= target.window &&
            !side.gaps.same_pause(j, chosen)) {
            return true;
        }
    }
    return false;
}

// The doubts of a cut snapped clearly away from every place the listing puts its boundary. A gap
// chosen for its quality clearly beyond them while another candidate cuts among them is a guess: it
// may be a pause inside the neighbouring track. A long gap starting among them ends the track
// before it there, wherever its cut. A gap the next track may open unheard in that holds a listed
// place, yet is cut clearly beyond all of them, is a guess: the next track may open there, under
// the gap's sound, as well as where the gap ends; so it is in a gap starting no clearly later than
// those places, where faint sound runs through it up to a track opening barely above that sound.
DoubtSet doubts_against_places(const ListedSide& side, const ListedPlaces& places, double prev,
                               const SnappedCut& snapped) {
    DoubtSet doubts;
    const Gap& gap = side.gaps[snapped.candidate];
    const bool beyond = snapped.secs > places.hi + kBeyondListingSecs;
    if ((snapped.secs < places.lo - kBeyondListingSecs ||
         gap.start > places.hi + kBeyondListingSecs) &&
        another_cut_among(side, places, prev, snapped.candidate)) {
        doubts.add(Doubt::beyond_listing);
    }
    if (beyond && ((gap.start <= places.hi && may_open_unheard_in(gap)) ||
                   (gap.start <= places.hi + kBeyondListingSecs && opens_under_faint_sound(gap)))) {
        doubts.add(Doubt::opens_in_gap);
    }
    return doubts;
}

// Boundary `i`, listed at `expected` after a cut at `prev` and near no gap, in the applause heard
// around it clear of that cut; none where no applause was heard there.
std::optional<WorkingCut> cut_in_heard_applause(const ListedSide& side, std::size_t i,
                                                double expected, double prev) {
    for (const ApplauseAround& heard : side.applause) {
        // Heard for the listing laid this same way: another way puts the boundary elsewhere.
        if (heard.boundary != i || heard.expected != expected) continue;
        std::vector<TrebleStretch> clear;
        for (const TrebleStretch& stretch : heard.stretches) {
            if (stretch.span.start_secs >= prev + kMaxSpacingSecs) clear.push_back(stretch);
        }
        return cut_in_applause(clear);
    }
    return std::nullopt;
}

// The first search: each cut near where the anchored listing puts it, after the cut before, or
// else in the applause heard around that place.
LaidCuts lay(const ListedSide& side, Anchor anchor) {
    const std::size_t needed = side.needed();
    LaidCuts laid;
    laid.cuts.reserve(needed);
    laid.found.assign(needed, Found::nowhere);
    laid.candidate.assign(needed, kNoGap);
    double running = 0.0;
    for (std::size_t i = 0; i < needed; ++i) {
        running += side.durations[i];
        const double prev = laid.cuts.empty() ? side.start_secs : laid.cuts.back().secs;
        const ListedPlaces places = listed_places(side, anchor, running, prev);
        laid.expected.push_back(places.expected);
        const auto snapped = snap_near(side.gaps, side.near(places.expected, prev, kInfinity));
        if (!snapped) {
            const auto in_applause = cut_in_heard_applause(side, i, places.expected, prev);
            laid.cuts.push_back(
                in_applause.value_or(WorkingCut{places.expected, 0.0, {Doubt::not_found}, true}));
            if (in_applause) laid.found[i] = Found::applause;
            continue;
        }
        WorkingCut cut = snapped_cut(*snapped);
        for (const Doubt doubt : doubts_against_places(side, places, prev, *snapped).list()) {
            cut.doubts.add(doubt);
        }
        const bool flagged = cut_flagged(cut, side.options);
        laid.found[i] = snapped->doubtful() ? Found::near_in_doubt : Found::near;
        laid.candidate[i] = snapped->candidate;
        if (!snapped->doubtful() && !flagged) ++laid.sure;
        laid.confidence += cut_confidence(cut);
        laid.cuts.push_back(cut);
    }
    return laid;
}

// The listing spread over the side, unless counted from one end it lands clearly on more gaps
// (one more may be chance: some gap lies near most places): a person sees the gaps fit the listing
// so and trusts them. Where another way of laying it that lands about as well puts a cut surely at
// another gap, the side may hold lead-in or run-out the scale spreads over every track, or have
// lost listed music: that cut is a guess.
LaidCuts lay_listing(const ListedSide& side) {
    std::array<LaidCuts, 3> ways{lay(side, Anchor::spread), lay(side, Anchor::from_start),
                                 lay(side, Anchor::from_end)};
    std::size_t chosen = 0;
    for (std::size_t w = 1; w < ways.size(); ++w) {
        const bool clearly_more = ways[w].sure >= ways[0].sure + kMoreSureCuts;
        if (clearly_more &&
            (chosen == 0 || ways[w].sure > ways[chosen].sure ||
             (ways[w].sure == ways[chosen].sure && ways[w].confidence > ways[chosen].confidence))) {
            chosen = w;
        }
    }
    LaidCuts& laid = ways[chosen];
    for (std::size_t i = 0; i < side.needed(); ++i) {
        if (laid.found[i] == Found::nowhere || laid.found[i] == Found::applause) continue;
        auto elsewhere = [&](const LaidCuts& other) {
            return &other != &laid && other.sure + kMoreSureCuts > laid.sure &&
                   other.found[i] == Found::near && !cut_flagged(other.cuts[i], side.options) &&
                   other.cuts[i].secs != laid.cuts[i].secs &&
                   !side.gaps.same_pause(other.candidate[i], laid.candidate[i]);
        };
        if (std::ranges::any_of(ways, elsewhere)) laid.cuts[i].doubts.add(Doubt::other_laying);
    }
    return std::move(laid);
}

// Two neighbouring cuts at the two silences of what sounded like one pause: the listing puts a
// short track between them, so each silence stands by itself, and one too weak for that is a
// guess however well the pair stood out.
void doubt_split_pauses(const ListedSide& side, LaidCuts& laid) {
    for (std::size_t i = 0; i + 1 < side.needed(); ++i) {
        const std::size_t a = laid.candidate[i];
        const std::size_t b = laid.candidate[i + 1];
        if (a == kNoGap || b == kNoGap || a == b || !side.gaps.same_pause(a, b)) continue;
        for (const auto& [row, at] : {std::pair{i, a}, std::pair{i + 1, b}}) {
            if (judged_quality(side.gaps[at]) >= kWeakGapDb || laid.found[row] != Found::near) {
                continue;
            }
            laid.cuts[row].doubts.add(Doubt::pause_split);
            laid.found[row] = Found::near_in_doubt;
        }
    }
}

// Laid on track by track from cut `i`, the listing's later cuts up to the first it cannot snap.
std::vector<SnappedCut> relaid_from(const ListedSide& side, const LaidCuts& laid, std::size_t i) {
    std::vector<SnappedCut> relay;
    double prev = laid.cuts[i].secs;
    for (std::size_t k = i + 1; k < side.needed(); ++k) {
        const auto relaid =
            snap_near(side.gaps, side.near(prev + side.scale * side.durations[k], prev, kInfinity));
        if (!relaid) break;
        relay.push_back(*relaid);
        prev = relaid->secs;
    }
    return relay;
}

// Where the listing laid on from cut `i` lands cut `k` surely at another gap: where that gap is
// the better one, the cuts up to it move there, those before it still guesses; otherwise cut `k`
// stays, a guess however clearly its own gap stands out.
void settle_relaid(const ListedSide& side, LaidCuts& laid, std::size_t i, std::size_t k,
                   const std::vector<SnappedCut>& relay) {
    const SnappedCut& relaid = relay[k - i - 1];
    const bool better =
        judged_quality(side.gaps[relaid.candidate]) > judged_quality(side.gaps[laid.candidate[k]]);
    const bool before_next = k + 1 == side.needed() || relaid.secs < laid.cuts[k + 1].secs;
    if (!better || !before_next) {
        laid.cuts[k].doubts.add(Doubt::relaid_elsewhere);
        laid.found[k] = Found::near_in_doubt;
        return;
    }
    for (std::size_t m = i + 1; m <= k; ++m) {
        const SnappedCut& at = relay[m - i - 1];
        laid.cuts[m] = snapped_cut(at);
        laid.candidate[m] = at.candidate;
        laid.found[m] = Found::near;
        if (m < k) {
            laid.cuts[m].doubts.add(Doubt::relaid_elsewhere);
            laid.found[m] = Found::near_in_doubt;
        }
    }
}

// A flagged cut that leaves the track before it out of its listed length may stand at the wrong
// gap, and the listing may run off the recording from there, as where it puts a short track inside
// applause. Laid on track by track from the cut before, the listing puts the later boundaries
// where those lengths end instead; a later cut that this way lands surely at another gap hangs on
// the doubtful cut.
void relay_after_doubtful_cuts(const ListedSide& side, LaidCuts& laid) {
    for (std::size_t i = 0; i + 1 < side.needed(); ++i) {
        if (!cut_flagged(laid.cuts[i + 1], side.options) || laid.found[i + 1] == Found::nowhere ||
            listing_misfit(laid.cuts[i + 1].secs - laid.cuts[i].secs, side.durations[i + 1],
                           side.scale) == 0.0) {
            continue;
        }
        const std::vector<SnappedCut> relay = relaid_from(side, laid, i);
        for (std::size_t k = i + 2; k <= i + relay.size(); ++k) {
            const SnappedCut& relaid = relay[k - i - 1];
            const bool sure =
                !relaid.doubtful() && relaid.confidence >= side.options.min_confidence;
            if (!sure || laid.found[k] != Found::near ||
                side.gaps.same_pause(relaid.candidate, laid.candidate[k])) {
                continue;
            }
            settle_relaid(side, laid, i, k, relay);
        }
    }
}

// A wider search for the cuts the listing put far from any gap; whatever it finds is a guess. A gap
// the listing puts nearer a neighbouring boundary that found none either is left to it.
void search_wider(const ListedSide& side, LaidCuts& laid) {
    const double wide_window = std::max(side.options.snap_window_secs, kWideSnapWindowSecs);
    for (std::size_t i = 0; i < side.needed(); ++i) {
        if (laid.found[i] != Found::nowhere) continue;
        const double expected = laid.expected[i];
        auto between = [&](std::size_t neighbour, double fallback) {
            if (neighbour >= laid.cuts.size()) return fallback;
            return laid.found[neighbour] == Found::nowhere
                       ? (laid.cuts[neighbour].secs + expected) / 2.0
                       : laid.cuts[neighbour].secs;
        };
        const double lo = i == 0 ? side.start_secs : between(i - 1, side.start_secs);
        const double hi = between(i + 1, side.end_secs);
        const auto snapped =
            snap_near(side.gaps, {expected, wide_window, lo, hi, side.options.cut_lead_secs});
        if (!snapped) continue;
        laid.cuts[i] = snapped_cut(*snapped);
        laid.cuts[i].doubts.add(Doubt::found_far);
        laid.found[i] = snapped->doubtful() ? Found::wide_in_doubt : Found::wide;
        laid.candidate[i] = snapped->candidate;
    }
}

// Whether a clear gap lies unclaimed before cut `i` (found near its own place), the stretch from
// it to the cut fits the next track's listed length and the one before it holds at least half its
// own: the listing then fits the gaps one boundary on.
bool unclaimed_gap_before(const ListedSide& side, const LaidCuts& laid, std::size_t i) {
    const double from = i == 0 ? side.start_secs : laid.cuts[i - 1].secs;
    auto own_boundary = [&](std::size_t j) {
        return side.gaps.same_pause(j, laid.candidate[i]) ||
               (i > 0 && laid.candidate[i - 1] != kNoGap &&
                side.gaps.same_pause(j, laid.candidate[i - 1]));
    };
    for (std::size_t j = 0; j < side.gaps.size(); ++j) {
        const double point = cut_point(side.gaps[j], side.options.cut_lead_secs);
        if (point - from >= side.durations[i] / 2.0 && point < laid.cuts[i].secs &&
            !own_boundary(j) &&
            listing_misfit(laid.cuts[i].secs - point, side.durations[i + 1], side.scale) == 0.0 &&
            judged_quality(side.gaps[j]) >= kWeakGapDb && !side.gaps.inside_live_track(j)) {
            return true;
        }
    }
    return false;
}

// A boundary with no gap anywhere near where the listing puts it, after a cut found near its own
// place: a listed length too long may have carried that cut on to the next boundary's gap, leaving
// the boundary none.
void doubt_carried_cuts(const ListedSide& side, LaidCuts& laid) {
    for (std::size_t i = 0; i + 1 < side.needed(); ++i) {
        if (laid.found[i + 1] != Found::nowhere || laid.found[i] != Found::near) continue;
        if (unclaimed_gap_before(side, laid, i)) {
            laid.cuts[i].doubts.add(Doubt::unclaimed_gap_before);
            laid.found[i] = Found::near_in_doubt;
        }
    }
}

// The listed lengths of a live side leave out the applause between its tracks, so the listing
// counted from the side's start ends early, maybe at a pause inside the last track. When the last
// track from its cut falls far short of its listed length, a later long gap where that length ends
// is where the listing ends: the quiet music before it stays in the last track.
void end_listing_later(std::span<const Gap> gaps, double end_secs, const ListedSide& side,
                       const LaidCuts& laid, ListingEnd& ending) {
    if (!ending.gap || laid.cuts.empty() || laid.found.back() == Found::nowhere) return;
    const double last = laid.cuts.back().secs;
    if (listing_misfit(ending.end_secs - last, side.durations.back(), side.scale) >= 0.0) return;
    for (const Gap& gap : gaps_within(gaps, ending.end_secs, end_secs)) {
        if (gap.start > ending.gap->start && long_gap_before_audio(gap, end_secs) &&
            listing_misfit(gap.start - last, side.durations.back(), side.scale) == 0.0) {
            ending.at(gap, end_secs);
            return;
        }
    }
}

// Whether boundary `k` was found nowhere while a neighbour's wider search took a gap whose pause
// reaches within the wider search's window of where the listing puts `k`: the neighbour's gap may
// be this boundary's, the search kept from it only by the bound between the two.
bool lost_gap_to_neighbour(const ListedSide& side, const LaidCuts& laid, std::size_t k) {
    if (laid.found[k] != Found::nowhere) return false;
    const double window = std::max(side.options.snap_window_secs, kWideSnapWindowSecs);
    const double expected = laid.expected[k];
    for (const std::size_t n : {k - 1, k + 1}) {
        if (n >= laid.cuts.size() ||
            (laid.found[n] != Found::wide && laid.found[n] != Found::wide_in_doubt)) {
            continue;
        }
        for (std::size_t j = 0; j < side.gaps.size(); ++j) {
            const Gap& gap = side.gaps[j];
            if (side.gaps.same_pause(j, laid.candidate[n]) &&
                std::max({0.0, gap.start - expected, expected - gap.end}) <= window) {
                return true;
            }
        }
    }
    return false;
}

// Whether cuts `first` and `first + 1` are both clear finds of the wider search that no boundary
// beside them, found nowhere, may have lost its gap to.
bool counted_wide_finds(const ListedSide& side, const LaidCuts& laid, std::size_t first) {
    const std::size_t second = first + 1;
    return laid.found[first] == Found::wide && laid.found[second] == Found::wide &&
           !(first > 0 && lost_gap_to_neighbour(side, laid, first - 1)) &&
           !(second + 1 < laid.cuts.size() && lost_gap_to_neighbour(side, laid, second + 1));
}

// Judges every cut by the lengths the listing gives the tracks on either side of it. A cut near
// where the listing puts it that makes one of them too long and the other too short is far from
// it: a guess. So is one whose track beside it keeps only a small part of its listed length where
// the cut at that track's other end is in doubt: that cut may have taken this one's gap, as on a
// live side where applause runs into the music, and left this one at a pause of the next track.
// A cut the wider search found after one track whose listed length is wrong is sure when the
// track on its other side, reaching to the side's end or a sure cut, fits its listing;
// so are two clear finds of the wider search with a track between them that fits its listing,
// which two gaps found apart would hardly do by chance, unless a boundary beside them found none
// though gaps lay within its reach.
void judge_against_listing(const ListedSide& side, double end_secs, LaidCuts& laid) {
    std::vector<WorkingCut>& cuts = laid.cuts;
    const std::vector<Found>& found = laid.found;
    if (cuts.empty()) return;
    std::vector<double> misfit(cuts.size() + 1);
    std::vector<bool> cut_short(cuts.size() + 1);
    std::vector<bool> sure_end(cuts.size() + 2, true);  // the side's ends and every sure cut
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const double from = i == 0 ? side.start_secs : cuts[i - 1].secs;
        const double to = i == cuts.size() ? end_secs : cuts[i].secs;
        misfit[i] = listing_misfit(to - from, side.durations[i], side.scale);
        cut_short[i] = to - from < kShortTrackShare * side.durations[i];
        if (i < cuts.size()) {
            sure_end[i + 1] = (found[i] == Found::near || found[i] == Found::applause) &&
                              !cut_flagged(cuts[i], side.options);
        }
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const double before = misfit[i];
        const double after = misfit[i + 1];
        if (found[i] == Found::near || found[i] == Found::near_in_doubt) {
            if ((before < 0.0 && after > 0.0) || (before > 0.0 && after < 0.0)) {
                cuts[i].doubts.add(Doubt::misfit);
            }
            if ((cut_short[i] && !sure_end[i]) || (cut_short[i + 1] && !sure_end[i + 2])) {
                cuts[i].doubts.add(Doubt::short_beside_doubt);
            }
        } else if (found[i] == Found::wide) {
            const bool fits = (before == 0.0 && sure_end[i]) || (after == 0.0 && sure_end[i + 2]);
            const bool fits_between_finds =
                (before == 0.0 && i > 0 && counted_wide_finds(side, laid, i - 1)) ||
                (after == 0.0 && i + 1 < cuts.size() && counted_wide_finds(side, laid, i));
            if (fits || fits_between_finds) cuts[i].doubts.remove(Doubt::found_far);
        }
    }
}

// Sound after the long gap about as long as the last listed track may be that track, with the
// listing wrong about one before it: the long gap is then the last boundary. The cut placed before
// it is a guess when its own gap is much shorter and stays above the groove noise, as a dip inside
// a track does. And a side less than half or more than twice as long as its listing holds other
// music than the listed tracks, such as a side of a whole-album file found in the wrong place:
// whatever gaps its cuts found, none of them can be trusted.
void doubt_against_whole_side(const ListedSide& side, double end_secs, const ListingEnd& ending,
                              LaidCuts& laid) {
    if (ending.gap && !laid.cuts.empty() &&
        listing_misfit(end_secs - ending.hidden->start_secs, side.durations.back(), side.scale) ==
            0.0 &&
        laid.candidate.back() != kNoGap &&
        dip_beside_longer_gap(side.gaps[laid.candidate.back()], *ending.gap)) {
        laid.cuts.back().doubts.add(Doubt::dip_before_ending);
    }
    if (side.scale < 1.0 / kMostListingScale || side.scale > kMostListingScale) {
        for (WorkingCut& cut : laid.cuts) cut.doubts.add(Doubt::side_off_listing);
    }
}

// The side from `start_secs` to where its listed tracks end, over the candidates found there.
ListedSide side_until(double start_secs, double listing_end, std::span<const Gap> candidates,
                      std::span<const double> durations, double total,
                      const PlacementOptions& options,
                      std::span<const ApplauseAround> applause = {}) {
    const std::size_t needed = durations.empty() ? 0 : durations.size() - 1;
    const double scale = total > 0.0 ? (listing_end - start_secs) / total : 1.0;
    return {start_secs, listing_end, durations, total, scale, SideGaps::of(candidates, needed),
            options,     applause};
}

// The boundaries found near no gap whose treble may place them, with the stretches around each
// clear of its neighbours, up to `end_secs` where the listed tracks end.
std::vector<ApplauseAround> applause_to_hear(const ListedSide& side, const LaidCuts& laid,
                                             double end_secs) {
    std::vector<ApplauseAround> asked;
    for (std::size_t i = 0; i < laid.cuts.size(); ++i) {
        const bool lost =
            laid.found[i] == Found::nowhere && laid.cuts[i].doubts == DoubtSet{Doubt::not_found};
        if (!lost) continue;
        const double prev = i == 0 ? side.start_secs : laid.cuts[i - 1].secs;
        const double next = i + 1 == laid.cuts.size() ? end_secs : laid.cuts[i + 1].secs;
        ApplauseAround around{i, laid.expected[i], {}};
        for (const SecsRange& span :
             applause_search_stretches(laid.expected[i], prev, next, side.options)) {
            around.stretches.push_back({span, std::nullopt});
        }
        if (!around.stretches.empty()) asked.push_back(std::move(around));
    }
    return asked;
}

// How many cuts of the listing laid on the side up to `listing_end` land near a gap.
std::size_t landed_until(double start_secs, double listing_end, std::span<const Gap> gaps,
                         std::span<const double> durations, double total,
                         const PlacementOptions& options) {
    const std::vector<Gap> candidates = gaps_within(gaps, start_secs, listing_end);
    const LaidCuts laid =
        lay_listing(side_until(start_secs, listing_end, candidates, durations, total, options));
    return laid.found.size() -
           static_cast<std::size_t>(std::ranges::count(laid.found, Found::nowhere));
}

// Sound after the long gap about as long as the last listed track may be that track, and the gap
// its boundary, as on a live side whose listed lengths leave out the applause after each track.
// Where the listing laid over the whole side lands near a gap at clearly more boundaries than laid
// up to that gap (one more may be chance), the sound is the last track: no hidden audio follows.
void keep_last_track(double start_secs, double end_secs, std::span<const Gap> gaps,
                     std::span<const double> durations, double total,
                     const PlacementOptions& options, ListingEnd& ending) {
    if (!ending.gap || durations.empty() || total <= 0.0) return;
    const double whole_scale = (end_secs - start_secs) / total;
    if (listing_misfit(end_secs - ending.hidden->start_secs, durations.back(), whole_scale) !=
        0.0) {
        return;
    }
    const std::size_t up_to_gap =
        landed_until(start_secs, ending.end_secs, gaps, durations, total, options);
    const std::size_t whole = landed_until(start_secs, end_secs, gaps, durations, total, options);
    if (whole >= up_to_gap + kMoreSureCuts) {
        ending = ListingEnd{std::nullopt, end_secs, std::nullopt};
    }
}

}  // namespace

ListedCuts place_with_durations(double start_secs, double end_secs, std::span<const Gap> gaps,
                                std::span<const double> durations,
                                const PlacementOptions& options,
                                std::span<const ApplauseAround> applause) {
    double total = 0.0;
    for (double duration : durations) total += duration;
    ListingEnd ending = listing_end(start_secs, end_secs, gaps, durations, total);
    keep_last_track(start_secs, end_secs, gaps, durations, total, options, ending);

    const std::vector<Gap> candidates = gaps_within(gaps, start_secs, ending.end_secs);
    const ListedSide side =
        side_until(start_secs, ending.end_secs, candidates, durations, total, options, applause);

    LaidCuts laid = lay_listing(side);
    doubt_split_pauses(side, laid);
    relay_after_doubtful_cuts(side, laid);
    search_wider(side, laid);
    doubt_carried_cuts(side, laid);
    end_listing_later(gaps, end_secs, side, laid, ending);
    judge_against_listing(side, ending.end_secs, laid);
    doubt_against_whole_side(side, end_secs, ending, laid);
    space_apart(start_secs, ending.end_secs, laid.cuts);
    std::vector<ApplauseAround> asked = applause_to_hear(side, laid, ending.end_secs);
    return {std::move(laid.cuts), ending.hidden, ending.end_secs, std::move(asked)};
}

}  // namespace sondrel
