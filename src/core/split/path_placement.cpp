#include "core/split/path_placement.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/split/path_search.hpp"
#include "core/split/side_gaps.hpp"
#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool sooner(double a, double b) {
    return total_less(a, b);
}

// The cuts of a side placed without a listing, where it may or may not hide a piece after them.
std::vector<WorkingCut> place_unlisted(double start_secs, double end_secs,
                                       std::span<const Gap> gaps, std::size_t track_count,
                                       const PlacementOptions& options, bool may_hide_piece);

// A side placed without a listing: where it lies, how many tracks it holds, its candidate gaps
// sorted by start, and the options of the run.
struct UnlistedSide {
    double start_secs = 0.0;
    double end_secs = 0.0;
    std::size_t track_count = 0;
    SideGaps gaps;
    const PlacementOptions& options;
    // A side hides one piece at most: none before the one already found.
    bool may_hide_piece = true;

    std::size_t needed() const { return track_count - 1; }
    double average() const { return (end_secs - start_secs) / static_cast<double>(track_count); }
    double point(std::size_t j) const { return cut_point(gaps[j], options.cut_lead_secs); }
    PathSearch search(std::vector<bool> barred = {}) const {
        return {start_secs,       end_secs, gaps.gaps, track_count, options.cut_lead_secs,
                std::move(barred)};
    }
    // Every cut is a guess by its count, unless the count is found sure; and a cut where the next
    // track's start is unsure (it may open inside the gap before its end, a fade-in already runs
    // at the cut, or the cut rests on one faint note long before the rest) is a guess wherever it
    // is counted, as it is against a listing.
    WorkingCut cut_at(std::size_t j) const {
        WorkingCut cut{point(j), depth_factor(as_judged(gaps[j])), {Doubt::uncounted}, false};
        if (gaps[j].end_uncertain) cut.doubts.add(Doubt::end_uncertain);
        if (gaps[j].in_fade_in) cut.doubts.add(Doubt::in_fade_in);
        if (gaps[j].lone_note) cut.doubts.add(Doubt::lone_note);
        return cut;
    }
};

// Whether `gap` is a silence far longer than a side leaves between its tracks, with audio after it
// short beside the side's tracks: the silence a hidden piece follows.
bool silence_before_short_piece(const UnlistedSide& side, const Gap& gap) {
    return side.end_secs - gap.end < kShortPieceShare * side.average() &&
           gap.end - gap.start >= kHiddenSilenceSecs;
}

// The first long gap late in the side with sound after it: the gap that may end the listed tracks,
// with unlisted audio after it. None when there is none. With no listed total to tell where the
// tracks end, a gap is late when the audio after it fills no more than the side's last part (the
// gap itself, however long, is no part of that audio), or when it is the silence a hidden piece
// follows: on a side of a few short tracks that piece fills more than the last part. On a live
// side a gap with applause after it is the pause before the next listed track.
std::optional<std::size_t> unlisted_ending(const UnlistedSide& side) {
    if (!side.may_hide_piece) return std::nullopt;
    const double late = side.start_secs + kHiddenAfterFraction * (side.end_secs - side.start_secs);
    for (std::size_t j = 0; j < side.gaps.size(); ++j) {
        const Gap& gap = side.gaps[j];
        const bool applause_after =
            j + 1 < side.gaps.size() && side.gaps.bound_applause(gap, side.gaps[j + 1]);
        if ((gap.end >= late || silence_before_short_piece(side, gap)) &&
            long_gap_before_audio(gap, side.end_secs) && !applause_after) {
            return j;
        }
    }
    return std::nullopt;
}

// The longest stretch without a cut a count of cuts may pass: two tracks segued into one may lie
// in a longer one.
double longest_uncut_stretch(const UnlistedSide& side) {
    return kLongestUncutStretch * side.average();
}

// Whether the silence from candidate `first` to `last` lasts much longer than every other gap of
// the side that stands out as a gap does, and the side has such gaps to tell it by.
bool much_longer_than_the_side_gaps(const SideGaps& gaps, std::size_t first, std::size_t last) {
    const double length = gaps[last].end - gaps[first].start;
    bool others = false;
    for (std::size_t j = 0; j < gaps.size(); ++j) {
        if ((j >= first && j <= last) || judged_quality(gaps[j]) < kWeakGapDb) continue;
        if (length < kMuchLongerFactor * (gaps[j].end - gaps[j].start)) return false;
        others = true;
    }
    return others;
}

// A silence much longer than the side's other gaps stands out for its length, and is taken for a
// boundary whatever the tracks' lengths: yet a piece may hold a pause that long. Where, without a
// cut at it, it lies inside one stretch (from `from` to `to`) no longer than a track may be, and
// parts that stretch into two pieces each shorter than the side's average track, it is as likely
// that piece's pause as a boundary. A silence near either end of that stretch is where a track
// ends or opens, not a pause inside one. A side of two tracks has a stricter rule of its own: its
// cut must stand out above every other place to cut. On a live side a silence bounding a pause
// (applause or noise between two silences) parts two tracks: applause follows a track's end.
bool likely_pause(const UnlistedSide& side, std::size_t first, std::size_t last, double from,
                  double to) {
    if (side.needed() < 2) return false;
    const SideGaps& gaps = side.gaps;
    if (gaps.applause_db && (gaps.bounds_pause(first) || gaps.bounds_pause(last))) return false;
    const double average = side.average();
    const double before = gaps[first].start - from;
    const double after = to - gaps[last].end;
    return much_longer_than_the_side_gaps(gaps, first, last) &&
           to - from <= kPartedStretch * average && std::max(before, after) < average &&
           std::min(before, after) >= kShortestPart * average;
}

// Whether gap `k` of a side whose every gap is a cut may be a pause inside the track from the gap
// before it to the gap after it.
bool likely_pause_among_cuts(const UnlistedSide& side, std::size_t k) {
    const double from = k == 0 ? side.start_secs : side.point(k - 1);
    const double to = k + 1 < side.gaps.size() ? side.point(k + 1) : side.end_secs;
    return likely_pause(side, k, k, from, to);
}

// Marks the cuts at `points` (in time order) reached from the side's end across cuts `clear`
// holds true for (by index), and across no stretch without a cut longer than `longest`.
template <class Clear>
void count_from_end(std::span<const double> points, double end_secs, double longest,
                    const Clear& clear, std::vector<bool>& counted) {
    double stretch_end = end_secs;
    for (std::size_t k = points.size(); k-- > 0;) {
        if (stretch_end - points[k] > longest || !clear(k)) break;
        counted[k] = true;
        stretch_end = points[k];
    }
}

// Which gaps (each of them a cut) are surely the boundaries their count makes them, where some gap
// may be a pause inside a track and a segue may hide a boundary elsewhere: those reached from the
// side's start or end across gaps clear by themselves only, and across no stretch long enough to
// hold two tracks, where the hidden boundary may lie. A gap parting off a stretch too short for a
// track may be a pause in a quiet opening or ending, with the boundary hidden in a segue elsewhere.
std::vector<bool> counted_from_either_end(const UnlistedSide& side) {
    const std::span<const Gap> gaps = side.gaps.gaps;
    // A gap that may be a pause inside a track is no clear boundary: a segue then hides one.
    auto clear_gap = [&](std::size_t k) {
        return clear_by_itself(gaps[k]) && !likely_pause_among_cuts(side, k);
    };
    // Where every gap is clear by itself, no segue hides a boundary: no stretch is too long.
    bool all_clear = true;
    for (std::size_t k = 0; k < gaps.size(); ++k) all_clear = all_clear && clear_gap(k);
    const double longest = all_clear ? kInfinity : longest_uncut_stretch(side);
    const double shortest = kShortestTrack * side.average();
    std::vector<double> points;
    for (std::size_t k = 0; k < gaps.size(); ++k) points.push_back(side.point(k));
    auto clear = [&](std::size_t k) {
        const double before = points[k] - (k == 0 ? side.start_secs : points[k - 1]);
        const double after = (k + 1 < points.size() ? points[k + 1] : side.end_secs) - points[k];
        return clear_gap(k) && std::min(before, after) >= shortest;
    };
    std::vector<bool> counted(gaps.size(), false);
    double stretch_start = side.start_secs;
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        if (points[k] - stretch_start > longest || !clear(k)) break;
        counted[k] = true;
        stretch_start = points[k];
    }
    count_from_end(points, side.end_secs, longest, clear, counted);
    return counted;
}

// Whether the audio after the late gap `ending` is a piece hidden after the tracks: too short for a
// track of the side, or after the silence a hidden piece follows.
bool hidden_piece_after(const UnlistedSide& side, const Gap& ending) {
    return side.end_secs - ending.end < kHiddenTailShare * side.average() ||
           silence_before_short_piece(side, ending);
}

// The pauses among the candidates before candidate `end`: the silences around one applause are
// one pause.
std::size_t pauses_before(const SideGaps& gaps, std::size_t end) {
    std::size_t pauses = 0;
    for (std::size_t j = 0; j < end; ++j) {
        if (gaps.opens_pause(j)) ++pauses;
    }
    return pauses;
}

// A long gap late in the side before a hidden piece: the listed tracks end at it, where pauses
// enough for them lie before it, and the audio after it stays with the last of them. Where the
// count over the whole side would put a cut elsewhere, that cut is a guess. None where the side
// ends with no such gap.
std::optional<std::vector<WorkingCut>> place_before_hidden_piece(const UnlistedSide& side,
                                                                 std::span<const Gap> gaps) {
    const std::size_t needed = side.needed();
    if (side.gaps.size() <= needed || needed == 0) return std::nullopt;
    const std::optional<std::size_t> ending = unlisted_ending(side);
    if (!ending || pauses_before(side.gaps, *ending) < needed ||
        !hidden_piece_after(side, side.gaps[*ending])) {
        return std::nullopt;
    }
    std::vector<WorkingCut> cuts = place_unlisted(side.start_secs, side.gaps[*ending].start, gaps,
                                                  side.track_count, side.options, false);
    const std::vector<std::size_t> chosen = side.search().best(needed).chosen;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        if (k >= chosen.size() || side.point(chosen[k]) != cuts[k].secs) {
            cuts[k].doubts.add(Doubt::ending_elsewhere);
        }
    }
    return cuts;
}

// As many gaps as boundaries: each gap is a cut. A pause inside a track looks like a gap and a
// segue leaves none, so with one of each on the side the same gaps would part other tracks. The
// cuts are all sure when every gap is clear by itself and none parts off a stretch too short for a
// track; otherwise those counted from either end up to the first gap that is not, or to a stretch
// that may hide a boundary. A long gap late in the side may end the tracks before unlisted audio,
// and then none is sure.
std::vector<WorkingCut> cut_every_gap(const UnlistedSide& side) {
    std::vector<WorkingCut> cuts;
    const bool may_end_early = unlisted_ending(side).has_value();
    const std::vector<bool> counted = may_end_early || side.gaps.size() < side.needed()
                                          ? std::vector<bool>(side.gaps.size(), false)
                                          : counted_from_either_end(side);
    for (std::size_t k = 0; k < side.gaps.size(); ++k) {
        cuts.push_back(side.cut_at(k));
        if (counted[k]) cuts.back().doubts.remove(Doubt::uncounted);
        if (likely_pause_among_cuts(side, k)) cuts.back().doubts.add(Doubt::likely_pause);
    }
    return cuts;
}

// A live record's tracks are parted by applause: no path cuts at a gap with none beside it, nor at
// a dip inside loud music on a side of any kind.
bool inside_a_track(const UnlistedSide& side, std::size_t j) {
    return side.gaps.inside_live_track(j) ||
           (!side.gaps.applause_db && dip_in_loud_music(side.gaps[j]));
}

// The candidates no path may cut at: those inside a track, while pauses enough for every boundary
// are left (the silences around one applause are one pause); none otherwise.
std::vector<bool> no_boundary_at(const UnlistedSide& side) {
    std::vector<bool> barred(side.gaps.size());
    std::size_t pauses_left = 0;
    for (std::size_t j = 0; j < side.gaps.size(); ++j) {
        barred[j] = inside_a_track(side, j);
        if (!barred[j] && side.gaps.opens_pause(j)) ++pauses_left;
    }
    if (pauses_left < side.needed()) barred.assign(side.gaps.size(), false);
    return barred;
}

// The candidates of the pause a cut at candidate `taken` takes: its silence, and the neighbour that
// bounds one pause with it.
std::pair<std::size_t, std::size_t> pause_span(const SideGaps& gaps, std::size_t taken) {
    std::size_t first = taken;
    std::size_t last = taken;
    if (first > 0 && gaps.same_pause(first - 1, taken)) --first;
    if (last + 1 < gaps.size() && gaps.same_pause(taken, last + 1)) ++last;
    return {first, last};
}

// A long gap late in the side, with sound after it, may end the listed tracks as it does before
// hidden audio on a listed side. When the side holds one, the cut points the best path would take
// if the side ended at it; none when it holds none.
std::optional<std::vector<double>> cuts_before_unlisted_audio(const UnlistedSide& side) {
    const std::optional<std::size_t> ending_at = unlisted_ending(side);
    if (!ending_at) return std::nullopt;
    const std::span<const Gap> before = side.gaps.gaps.first(*ending_at);
    std::vector<double> points;
    if (before.size() <= side.needed()) {
        for (std::size_t j = 0; j < before.size(); ++j) points.push_back(side.point(j));
        return points;
    }
    const PathSearch search(side.start_secs, side.gaps[*ending_at].start, before, side.track_count,
                            side.options.cut_lead_secs);
    for (std::size_t j : search.best(side.needed()).chosen) points.push_back(side.point(j));
    return points;
}

// The best path's cuts and what judges them: the path search, the rival paths, and whether the
// side may end early at a long late gap. Which boundary a cut is, is the count of cuts before it:
// after a guess, which may be a pause inside a track while a segue or a faint gap hides a boundary
// further on, every later cut may be one boundary off, however clearly its own gap stands out. The
// count runs from the side's start, as the listing does, and from its end where no unlisted audio
// may lie there; a stretch without a cut far longer than the side's tracks may hide a boundary, so
// the count from the end stops at one, and either count stops at a long stretch that a gap the
// path passed over would part into two tracks.
class PathCount {
public:
    explicit PathCount(const UnlistedSide& side)
        : m_side(side),
          m_search(side.search(no_boundary_at(side))),
          m_path(m_search.best(side.needed())),
          m_unlike_rivals(side.search(rivals_barred())),
          // Rival paths cost a search each: among many candidates the cuts stay guesses.
          m_judged(side.gaps.size() <= kMostJudgedCandidates),
          m_cuts_if_unlisted(m_judged ? cuts_before_unlisted_audio(side) : std::nullopt) {
        for (const std::size_t j : m_path.chosen) m_points.push_back(side.point(j));
    }

    const PathSearch::Path& path() const { return m_path; }

    // Whether the path's cut at `row` may as well be a pause inside one track: so it is where the
    // best path that does not cut at it leaves it inside one track's stretch.
    bool likely_pause(std::size_t row) const {
        const auto [first, last] = pause_span(m_side.gaps, m_path.chosen[row]);
        if (!much_longer_than_the_side_gaps(m_side.gaps, first, last)) return false;
        std::vector<bool> barred = no_boundary_at(m_side);
        for (std::size_t j = first; j <= last; ++j) barred[j] = true;
        const PathSearch::Path other = m_side.search(std::move(barred)).best(m_side.needed());
        if (other.chosen.empty()) return false;
        double from = m_side.start_secs;
        double to = m_side.end_secs;
        for (const std::size_t j : other.chosen) {
            const double point = m_side.point(j);
            if (point <= m_side.gaps[first].start) from = std::max(from, point);
            if (point >= m_side.gaps[last].end) to = std::min(to, point);
        }
        return sondrel::likely_pause(m_side, first, last, from, to);
    }

    // Which of the path's cuts the count makes sure.
    std::vector<bool> counted() const {
        const std::size_t rows = m_path.chosen.size();
        std::vector<bool> counted(rows, false);
        for (std::size_t row = 0; row < rows; ++row) {
            // The same boundary whether or not the side ends early: the same cut at the same count.
            const bool kept_if_unlisted =
                !m_cuts_if_unlisted ||
                (row < m_cuts_if_unlisted->size() && (*m_cuts_if_unlisted)[row] == m_points[row]);
            if (!kept_if_unlisted || parted_stretch(row) || !clear(row)) break;
            counted[row] = true;
        }
        if (!m_cuts_if_unlisted) {
            count_from_end(
                m_points, m_side.end_secs, longest_uncut_stretch(m_side),
                [&](std::size_t row) {
                    return !parted_stretch(row + 1) && (counted[row] || clear(row));
                },
                counted);
        }
        return counted;
    }

private:
    // Rival paths never cut at a gap heard to join one piece (a pause inside a track) unless the
    // best path does.
    std::vector<bool> rivals_barred() const {
        std::vector<bool> barred = no_boundary_at(m_side);
        for (std::size_t j = 0; j < m_side.gaps.size(); ++j) {
            barred[j] = barred[j] || (joins_one_piece(m_side.gaps[j]) &&
                                      std::ranges::find(m_path.chosen, j) == m_path.chosen.end());
        }
        return barred;
    }

    bool clear(std::size_t row) const {
        return m_judged && !inside_a_track(m_side, m_path.chosen[row]) &&
               clear_without_listing(row) && !likely_pause(row) && !passes_longer_dip(row);
    }

    // Whether, between the path's cuts before and after `row`, the path passed over a dip it took
    // to lie inside loud music that lasts much longer than the pause it cuts at: a quiet ending
    // or opening with faint sound through the gap between two tracks reads as such a dip too, and
    // then that dip is as likely the boundary.
    bool passes_longer_dip(std::size_t row) const {
        const auto [first, last] = pause_span(m_side.gaps, m_path.chosen[row]);
        const double pause = m_side.gaps[last].end - m_side.gaps[first].start;
        const std::size_t from = row == 0 ? 0 : m_path.chosen[row - 1] + 1;
        const std::size_t to =
            row + 1 < m_path.chosen.size() ? m_path.chosen[row + 1] : m_side.gaps.size();
        for (std::size_t j = from; j < to; ++j) {
            if (j >= first && j <= last) continue;
            const double length = m_side.gaps[j].end - m_side.gaps[j].start;
            if (inside_a_track(m_side, j) && length >= kMuchLongerFactor * pause &&
                length >= kMuchLongerSecs) {
                return true;
            }
        }
        return false;
    }

    // The stretch up to the path's cut at `row` (up to the side's end when `row` is past the last)
    // may be two tracks when it is long and a gap the path passed over in it, other than a pause
    // inside a track, would part it into two tracks of plausible length.
    bool parted_stretch(std::size_t row) const {
        const std::size_t rows = m_path.chosen.size();
        const double average = m_side.average();
        const double from = row == 0 ? m_side.start_secs : m_points[row - 1];
        const double to = row == rows ? m_side.end_secs : m_points[row];
        if (to - from <= kPartedStretch * average) return false;
        const std::size_t first = row == 0 ? 0 : m_path.chosen[row - 1] + 1;
        const std::size_t last = row == rows ? m_side.gaps.size() : m_path.chosen[row];
        for (std::size_t j = first; j < last; ++j) {
            const double at = m_side.point(j);
            if (!inside_a_track(m_side, j) &&
                std::min(at - from, to - at) >= kShortestPart * average) {
                return true;
            }
        }
        return false;
    }

    bool clear_without_listing(std::size_t row) const;
    bool stands_above_pauses(const Gap& pause, std::size_t first, std::size_t last) const;

    const UnlistedSide& m_side;
    PathSearch m_search;
    PathSearch::Path m_path;
    PathSearch m_unlike_rivals;
    bool m_judged;
    std::optional<std::vector<double>> m_cuts_if_unlisted;
    std::vector<double> m_points;
};

// Of two tracks, one is as often a short piece after a long one as the side's half: there the
// lengths are no reason to be sure, and the gap must stand out by itself above every other, and
// above every pause of two silences around a stretch clearly under the music, judged as one gap:
// such a pause parts the tracks of a live record, its applause between them.
bool PathCount::stands_above_pauses(const Gap& pause, std::size_t first, std::size_t last) const {
    const PathSearch::Path other = m_search.best(1, 0, first, last);
    if (!other.chosen.empty() &&
        m_search.gap_score(m_path) - m_search.gap_score(other) < kClearPathMargin) {
        return false;
    }
    const double quality = judged_quality(pause);
    const SideGaps& gaps = m_side.gaps;
    const SideGaps without_applause{gaps.gaps, std::nullopt};
    for (std::size_t j = 0; j + 1 < gaps.size(); ++j) {
        if ((j >= first && j <= last) || (j + 1 >= first && j + 1 <= last) ||
            !without_applause.bound_one_pause(gaps[j], gaps[j + 1])) {
            continue;
        }
        if (joined_quality(gaps[j], gaps[j + 1]) >= quality - kListingRivalDb) return false;
    }
    return true;
}

// Whether the path's cut at `row` is as sure as a gap found where a listing puts it: a long gap
// that every path cutting elsewhere for it (so that the tracks around it would be others) scores
// well below. A gap between sound of two kinds is measured only against the paths that never cut at
// a gap heard to join one piece; a gap heard to join one piece, against every path. The silences on
// either side of one pause are one gap: a path cutting at the other parts the same tracks, and the
// pause is as long as both with the sound between.
bool PathCount::clear_without_listing(std::size_t row) const {
    const SideGaps& gaps = m_side.gaps;
    const auto [first, last] = pause_span(gaps, m_path.chosen[row]);
    if (gaps[last].end - gaps[first].start < kClearGapSecs) return false;
    Gap pause = gaps[first];
    pause.end = gaps[last].end;
    pause.after_db = gaps[last].after_db;
    pause.after_width_db = gaps[last].after_width_db;
    // A gap heard to join one piece may as well be a pause inside either of two tracks.
    if (m_path.chosen.size() == 1 &&
        (joins_one_piece(pause) || !stands_above_pauses(pause, first, last))) {
        return false;
    }
    const PathSearch& rivals = joins_one_piece(pause) ? m_search : m_unlike_rivals;
    const PathSearch::Path rival = rivals.best(m_path.chosen.size(), row, first, last);
    if (rival.chosen.empty()) return true;
    // A lone silence heard to join one piece is no sure boundary where the best path cutting
    // elsewhere for it takes a gap that stands out by itself between two kinds of sound: of the
    // two, that gap looks the boundary, however much better the silence fits the side's track
    // lengths. Two silences around a stretch of applause or noise are a pause of their own.
    if (first == last && joins_one_piece(pause) && clear_by_itself(gaps[rival.chosen[row]])) {
        return false;
    }
    return m_path.score - rival.score >= kClearPathMargin;
}

// The doubts of the path's cut at candidate `at` beside its count. A dip that neither goes down to
// the groove noise nor stands well out of the music is where two pieces cross: it may well be the
// boundary it is counted as, but the next piece may start anywhere in it. A silence beside applause
// stands out as its pause does, unless the sound after it is quieter than the pause's: the next
// piece then opens under the applause's level, and may start anywhere in the silence. Without a
// listing, only the other silence of its own pause may be the boundary beside a quieter silence.
void doubt_path_cut(const UnlistedSide& side, std::size_t at, WorkingCut& cut) {
    const SideGaps& gaps = side.gaps;
    const Gap& gap = gaps[at];
    const bool opens_under_pause =
        at > 0 && gaps.same_pause(at - 1, at) && gap.after_db < level_between(gaps[at - 1], gap);
    if (judged_depth(gap) < kWeakGapDb && (!gaps.bounds_pause(at) || opens_under_pause)) {
        cut.doubts.add(Doubt::crossing);
    }
    if (gaps.quieter_silence_beside(
            at, [&](std::size_t other) { return gaps.same_pause(other, at); })) {
        cut.doubts.add(Doubt::quieter_silence_beside);
    }
}

std::vector<WorkingCut> cut_on_best_path(const UnlistedSide& side) {
    const PathCount count(side);
    const std::vector<bool> counted = count.counted();
    std::vector<WorkingCut> cuts;
    for (std::size_t row = 0; row < count.path().chosen.size(); ++row) {
        const std::size_t at = count.path().chosen[row];
        cuts.push_back(side.cut_at(at));
        if (counted[row]) cuts.back().doubts.remove(Doubt::uncounted);
        if (count.likely_pause(row)) cuts.back().doubts.add(Doubt::likely_pause);
        doubt_path_cut(side, at, cuts.back());
    }
    return cuts;
}

// Too few usable gaps: the longest stretch left is split until every boundary has a cut.
void fill_longest_stretches(const UnlistedSide& side, std::vector<WorkingCut>& cuts) {
    auto by_position = [](const WorkingCut& a, const WorkingCut& b) {
        return sooner(a.secs, b.secs);
    };
    while (cuts.size() < side.needed()) {
        std::stable_sort(cuts.begin(), cuts.end(), by_position);
        std::vector<double> ends{side.start_secs};
        for (const WorkingCut& cut : cuts) ends.push_back(cut.secs);
        ends.push_back(side.end_secs);
        SONDREL_ASSERT(ends.size() >= 2, "at least one stretch");
        std::size_t longest = 0;
        for (std::size_t k = 1; k + 1 < ends.size(); ++k) {
            if (!total_less(ends[k + 1] - ends[k], ends[longest + 1] - ends[longest])) longest = k;
        }
        cuts.push_back({(ends[longest] + ends[longest + 1]) / 2.0, 0.0, {Doubt::no_gap}, false});
    }
    std::stable_sort(cuts.begin(), cuts.end(), by_position);
}

std::vector<WorkingCut> place_unlisted(double start_secs, double end_secs,
                                       std::span<const Gap> gaps, std::size_t track_count,
                                       const PlacementOptions& options, bool may_hide_piece) {
    std::vector<Gap> candidates = gaps_within(gaps, start_secs, end_secs);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Gap& a, const Gap& b) { return sooner(a.start, b.start); });
    const UnlistedSide side{.start_secs = start_secs,
                            .end_secs = end_secs,
                            .track_count = track_count,
                            .gaps = SideGaps::of(candidates, track_count - 1),
                            .options = options,
                            .may_hide_piece = may_hide_piece};
    if (auto before_hidden = place_before_hidden_piece(side, gaps)) return *before_hidden;
    std::vector<WorkingCut> cuts =
        candidates.size() <= side.needed() ? cut_every_gap(side) : cut_on_best_path(side);
    fill_longest_stretches(side, cuts);
    space_apart(start_secs, end_secs, cuts);
    return cuts;
}

}  // namespace

std::vector<WorkingCut> place_without_durations(double start_secs, double end_secs,
                                                std::span<const Gap> gaps, std::size_t track_count,
                                                const PlacementOptions& options) {
    return place_unlisted(start_secs, end_secs, gaps, track_count, options, true);
}

}  // namespace sondrel
