// The thirteen edits of a review. Each refused edit returns before changing anything.

#include <algorithm>

#include "core/review/review.hpp"
#include "core/split/cuts.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/overloaded.hpp"

namespace sondrel {
namespace {

using Kind = Selection::Kind;

std::unexpected<ReviewError> refuse(ReviewError::Kind kind) {
    return std::unexpected(ReviewError::of(kind));
}

// Snapping and adding both convert through here, so a gap gives the same frame in either edit.
std::uint64_t gap_cut_frame(const Gap& gap, double cut_lead_secs, const FrameClock& clock) {
    return clock.frame_at(cut_point(gap, cut_lead_secs));
}

// One second, or the side's length shared among its cuts and the new one.
std::uint64_t add_margin(const Review& review) {
    // c cuts and a new one make c + 2 tracks, hence the divisor. At 44100 Hz, 120000 frames with
    // one cut give 120000 / 3 = 40000. Once the cut is in, selection_bounds arrives at the same
    // margin.
    const SideState& side = review.side();
    std::uint64_t length = side.end > side.start ? side.end - side.start : 0;
    return std::min<std::uint64_t>(review.recording().format.sample_rate,
                                   length / (side.cuts.size() + 2));
}

// Steps through start, cuts and end and stays put at the end, whereas side selection wraps round.
// Changing the selection takes no undo snapshot.
void select_next(Review& review) {
    std::size_t c = review.side().cuts.size();
    Selection& selection = review.selection;
    switch (selection.kind) {
        case Kind::Start:
            selection = c == 0 ? Selection::end() : Selection::cut_at(0);
            break;
        case Kind::Cut:
            selection =
                selection.cut + 1 < c ? Selection::cut_at(selection.cut + 1) : Selection::end();
            break;
        case Kind::End:
            break;
    }
}

void select_prev(Review& review) {
    std::size_t c = review.side().cuts.size();
    Selection& selection = review.selection;
    switch (selection.kind) {
        case Kind::Start:
            break;
        case Kind::Cut:
            selection =
                selection.cut == 0 ? Selection::start() : Selection::cut_at(selection.cut - 1);
            break;
        case Kind::End:
            // An index of c - 1 is reached only with at least one cut, so the subtraction can't
            // wrap.
            selection = c == 0 ? Selection::start() : Selection::cut_at(c - 1);
            break;
    }
}

void nudge(Review& review, std::int64_t ms) {
    auto [low, high] = selection_bounds(review);
    // std::clamp requires low <= high, so a marker without room is left alone; this counts as
    // success, not a refusal.
    if (low > high) return;
    const std::uint64_t target = review.clock().offset(selected_frame(review), ms);
    // With bounds of 1500 and 4500, a target of 5000 becomes 4500. A marker already outside its
    // bounds is pulled to the nearest one, whichever way it was nudged.
    set_selected_frame(review, std::clamp(target, low, high));
}

enum class Direction { Before, After };

std::expected<void, ReviewError> snap_to_gap(Review& review, Direction direction) {
    if (review.selection.kind != Kind::Cut) return refuse(ReviewError::Kind::NoCutSelected);
    const SideState& side = review.side();
    std::uint64_t f = selected_frame(review);
    const FrameClock clock = review.clock();
    std::optional<std::uint64_t> best;
    for (const Gap& gap : review.recording().gaps) {
        std::uint64_t g = gap_cut_frame(gap, review.options.cut_lead_secs, clock);
        // The recording may hold other sides too; cut points on or outside this side's ends don't
        // count.
        if (g <= side.start || g >= side.end) continue;
        if (direction == Direction::Before) {
            // The strict comparison passes over a gap the cut already sits on, so repeated snaps
            // move on to the next one.
            if (g < f && (!best || g > *best)) best = g;
        } else {
            if (g > f && (!best || g < *best)) best = g;
        }
    }
    if (!best) return refuse(ReviewError::Kind::NoGapThere);
    auto [low, high] = selection_bounds(review);
    // Other gaps in that direction lie farther off, so the nearest is refused without trying them.
    // If the bounds are crossed (low > high), any frame is refused here.
    if (*best < low || *best > high) return refuse(ReviewError::Kind::GapPastMarker);
    set_selected_frame(review, *best);
    return {};
}

std::expected<void, ReviewError> add_cut_at(Review& review, std::uint64_t x) {
    std::uint64_t margin = add_margin(review);
    SideState& side = review.side();
    // Needs the cuts in frame order. p is the first cut at or after x, and so the index the new
    // cut takes: with cuts at 100 and 300, x = 200 gives p = 1 and neighbours 100 and 300.
    auto position = std::ranges::lower_bound(side.cuts, x, {}, &CutState::frame);
    std::size_t p = static_cast<std::size_t>(position - side.cuts.begin());
    std::uint64_t previous = p == 0 ? side.start : side.cuts[p - 1].frame;
    std::uint64_t next = p == side.cuts.size() ? side.end : side.cuts[p].frame;
    // Between cuts at 100 and 300 with a margin of 10, x may be 110 to 290. x comes straight from
    // the edit, and a plain addition could wrap for a huge value and let it through.
    if (x < saturating_add(previous, margin) || saturating_add(x, margin) > next) {
        return refuse(ReviewError::Kind::NoRoom);
    }
    push_undo(review);
    SideState& changed = review.side();
    // Inserting at p keeps the cuts sorted. The cut counts as edited, with full confidence and no
    // flag.
    changed.cuts.insert(changed.cuts.begin() + static_cast<std::ptrdiff_t>(p),
                        CutState{x, 1.0, false, true});
    review.selection = Selection::cut_at(p);
    return {};
}

// Looks between the selected marker and the next one, or before the end when the end is selected.
// It takes the strongest free gap there, or failing that the midpoint.
std::expected<void, ReviewError> add_cut(Review& review) {
    const SideState& side = review.side();
    std::size_t c = side.cuts.size();
    std::size_t k = 0;
    // k is the index the new cut would take, and a and b are the markers on either side. With cut
    // 0 of two selected, k is 1 and the search runs from cut 0 to cut 1.
    switch (review.selection.kind) {
        case Kind::Start:
            k = 0;
            break;
        case Kind::Cut:
            k = review.selection.cut + 1;
            break;
        case Kind::End:
            k = c;
            break;
    }
    std::uint64_t a = k == 0 ? side.start : side.cuts[k - 1].frame;
    std::uint64_t b = k == c ? side.end : side.cuts[k].frame;
    std::uint64_t margin = add_margin(review);

    // Markers in frame order: start, the cuts, end.
    std::vector<std::uint64_t> markers;
    markers.reserve(c + 2);
    markers.push_back(side.start);
    for (const CutState& cut : side.cuts) markers.push_back(cut.frame);
    markers.push_back(side.end);
    std::ranges::sort(markers);
    auto holds_marker = [&](std::uint64_t first, std::uint64_t last) {
        // The first marker at or after the gap's first frame decides. With markers at 0, 500 and
        // 900, a gap from 450 to 520 finds 500 and counts as taken.
        auto it = std::ranges::lower_bound(markers, first);
        return it != markers.end() && *it <= last;
    };

    const FrameClock clock = review.clock();
    const auto rate = static_cast<double>(clock.sample_rate());
    const Gap* chosen = nullptr;
    std::uint64_t chosen_frame = 0;
    double chosen_strength = 0.0;
    for (const Gap& gap : review.recording().gaps) {
        // Every frame the gap touches, so a marker anywhere inside it counts.
        std::uint64_t first = saturate_cast<std::uint64_t>(std::trunc(gap.start * rate));
        std::uint64_t last = saturate_cast<std::uint64_t>(std::ceil(gap.end * rate));
        if (holds_marker(first, last)) continue;
        std::uint64_t g = gap_cut_frame(gap, review.options.cut_lead_secs, clock);
        // The room test of add_cut_at, made early so that a weaker gap with room wins over a
        // stronger one without.
        if (saturating_add(a, margin) > g || saturating_add(g, margin) > b) continue;
        double strength = gap_strength(gap);
        // On equal strength the earlier frame wins, whatever order the gaps come in: of two equal
        // gaps at 800 and 300, 300 is chosen.
        bool better = !chosen || total_less(chosen_strength, strength) ||
                      (!total_less(strength, chosen_strength) && g <= chosen_frame);
        if (better) {
            chosen = &gap;
            chosen_frame = g;
            chosen_strength = strength;
        }
    }
    std::uint64_t x = chosen_frame;
    if (!chosen) {
        // Halving the distance avoids overflow in a + b: 1000 and 4001 give 1000 + 1500 = 2500. A
        // stretch too narrow for a margin on both sides is refused.
        x = a + (b - a) / 2;
        if (x < saturating_add(a, margin) || saturating_add(x, margin) > b) {
            return refuse(ReviewError::Kind::NoRoom);
        }
    }
    // Leaves the undo snapshot, insertion and selection to add_cut_at, so nothing has changed up
    // to here.
    return add_cut_at(review, x);
}

std::expected<void, ReviewError> delete_cut(Review& review) {
    if (review.selection.kind != Kind::Cut) return refuse(ReviewError::Kind::NoCutSelected);
    std::size_t i = review.selection.cut;
    SONDREL_ASSERT(i < review.side().cuts.size(), "the selected cut exists");
    push_undo(review);
    std::vector<CutState>& cuts = review.side().cuts;
    cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(i));
    // The following cut has moved into index i and becomes selected. Deleting the last of three
    // selects min(2, 1) = 1; with no cuts left, the end is selected.
    review.selection =
        cuts.empty() ? Selection::end() : Selection::cut_at(std::min(i, cuts.size() - 1));
    return {};
}

// Replaces all cuts of the side, hand-edited ones included. place_cuts works in seconds, so the
// side's span is converted on the way in and the cuts on the way out.
void place_side_cuts(Review& review, std::size_t index) {
    SideState& side = review.sides[index];
    SONDREL_ASSERT(side.file_index < review.analysis.recordings.size(),
                   "a side's recording exists");
    const ReviewRecording& recording = review.analysis.recordings[side.file_index];
    const FrameClock clock(recording.format);
    SONDREL_ASSERT(index < review.listed_durations.size(), "one list of durations per side");
    CutPlacement placement =
        place_cuts(clock.secs_at(side.start), clock.secs_at(side.end), recording.gaps,
                   review.listed_durations[index], review.options);
    side.cuts.clear();
    for (const PlacedCut& placed : placement.cuts) {
        side.cuts.push_back(
            CutState{clock.frame_at(placed.secs), placed.confidence, placed.flagged, false});
    }
}

std::expected<void, ReviewError> swap_sides(Review& review, std::size_t from, std::size_t to) {
    if (review.analysis.recordings.size() < 2) return refuse(ReviewError::Kind::NothingToSwap);
    std::size_t count = review.sides.size();
    // Unknown or equal indices succeed without a change and without an undo step.
    if (from >= count || to >= count || from == to) return {};
    push_undo(review);
    SideState& a = review.sides[from];
    SideState& b = review.sides[to];
    // The place in the audio changes hands, while name, track count and listed durations stay with
    // their side. If one side spans 0 to 1000 in recording 0 and the other 0 to 800 in recording
    // 1, the first ends up with 0 to 800 in recording 1.
    std::swap(a.file_index, b.file_index);
    std::swap(a.start, b.start);
    std::swap(a.end, b.end);
    std::swap(a.start_flagged, b.start_flagged);
    SONDREL_ASSERT(review.hidden_audio.size() == count, "one hidden-audio entry per side");
    std::swap(review.hidden_audio[from], review.hidden_audio[to]);
    // Has to follow the swaps, as it reads the new recording and span; the old cuts are frames in
    // the other place.
    place_side_cuts(review, from);
    place_side_cuts(review, to);
    // Settles the mapping for the whole review, not just the two sides swapped.
    for (SideState& side : review.sides) side.mapping_flagged = false;
    // The old selection may name a cut that the new placement no longer has.
    review.selection = Selection::start();
    return {};
}

// Leaves start and cut flags standing, unlike clear_flags.
void finish_mapping(Review& review) {
    if (std::ranges::none_of(review.sides, &SideState::mapping_flagged)) return;
    push_undo(review);
    for (SideState& side : review.sides) side.mapping_flagged = false;
}

std::expected<void, ReviewError> undo(Review& review) {
    if (review.undo_stack.empty()) return refuse(ReviewError::Kind::NothingToUndo);
    // Moved out before pop_back destroys the entry. The state being replaced isn't saved, so an
    // undo can't itself be undone.
    UndoSnapshot snapshot = std::move(review.undo_stack.back());
    review.undo_stack.pop_back();
    review.selection = snapshot.selection;
    review.sides = std::move(snapshot.sides);
    review.hidden_audio = std::move(snapshot.hidden_audio);
    // Restored along with the selection, whose cut index is meaningful only on the side it was
    // made on.
    review.current_side = snapshot.current_side;
    return {};
}

}  // namespace

// std::visit needs a handler for every alternative, so an edit added to the variant without one
// here doesn't compile. The handlers must share one return type, which those ending in a bare {}
// have to spell out.
std::expected<void, ReviewError> apply_edit(Review& review, const ReviewEdit& edit) {
    SONDREL_ASSERT(review.current_side < review.sides.size(), "the current side exists");
    std::size_t sides = review.sides.size();
    using E = ReviewEdit;
    return std::visit(Overloaded{
                          [&](E::SelectNextSide) -> std::expected<void, ReviewError> {
                              // Wraps round: with three sides, side 2 leads to side 0. The
                              // selection is reset because its cut index belonged to the side just
                              // left.
                              review.current_side = (review.current_side + 1) % sides;
                              review.selection = Selection::start();
                              return {};
                          },
                          [&](E::SelectPrevSide) -> std::expected<void, ReviewError> {
                              // Adding the count first keeps the unsigned subtraction from
                              // wrapping: from side 0 of three, (0 + 3 - 1) % 3 = 2.
                              review.current_side = (review.current_side + sides - 1) % sides;
                              review.selection = Selection::start();
                              return {};
                          },
                          [&](E::SelectNext) -> std::expected<void, ReviewError> {
                              select_next(review);
                              return {};
                          },
                          [&](E::SelectPrev) -> std::expected<void, ReviewError> {
                              select_prev(review);
                              return {};
                          },
                          [&](E::Nudge n) -> std::expected<void, ReviewError> {
                              nudge(review, n.ms);
                              return {};
                          },
                          [&](E::SnapPrevGap) { return snap_to_gap(review, Direction::Before); },
                          [&](E::SnapNextGap) { return snap_to_gap(review, Direction::After); },
                          [&](E::AddCutAt add) { return add_cut_at(review, add.frame); },
                          [&](E::AddCut) { return add_cut(review); },
                          [&](E::DeleteCut) { return delete_cut(review); },
                          [&](E::SwapSides swap) { return swap_sides(review, swap.from, swap.to); },
                          [&](E::FinishMapping) -> std::expected<void, ReviewError> {
                              finish_mapping(review);
                              return {};
                          },
                          [&](E::Undo) { return undo(review); },
                      },
                      edit.value);
}

}  // namespace sondrel
