/*
 * Keeps the weights of every doubt in one constant table and looks them up by the doubt's place in
 * the enumeration, with no search. That lookup is right only while table and enumeration run in
 * step, so compile-time checks compare their size and order, and the names too. Listing a set
 * walks the same enumeration and picks the doubts whose bit is set.
 */
#include "core/split/doubts.hpp"

#include <cstddef>
#include <iterator>

namespace sondrel {
namespace {

using enum DoubtKind;
using enum Flagging;
using enum WithoutListing;
using enum Sureness;

// One row per doubt, in the order of their enumeration: the doubt, its name, its kind and its
// flagging against a listing, what it does without one, and its sureness.
constexpr DoubtRow kRows[] = {
    // The choice of a gap near where the listing puts the boundary.
    {Doubt::weak_gap, "weak_gap", choice, when_unsure, ignored, weighed},
    {Doubt::rival, "rival", choice, when_unsure, ignored, weighed},
    {Doubt::longer_rival, "longer_rival", choice, when_unsure, ignored, weighed},
    {Doubt::longer_at_listing, "longer_at_listing", choice, when_unsure, ignored, weighed},
    {Doubt::rival_at_listing, "rival_at_listing", choice, when_unsure, ignored, weighed},
    {Doubt::rival_nearer, "rival_nearer", choice, when_unsure, ignored, weighed},
    {Doubt::other_side_of_pause, "other_side_of_pause", choice, when_unsure, ignored, weighed},
    {Doubt::phrase_in_pause, "phrase_in_pause", choice, when_unsure, ignored, weighed},
    {Doubt::weak_but_for_music, "weak_but_for_music", choice, when_unsure, ignored, weighed},
    {Doubt::faint_dip, "faint_dip", choice, when_unsure, ignored, weighed},
    {Doubt::quieter_silence_beside, "quieter_silence_beside", choice, when_unsure, lowers, weighed},
    {Doubt::piece_goes_on, "piece_goes_on", choice, when_unsure, ignored, weighed},
    {Doubt::end_uncertain, "end_uncertain", choice, when_unsure, lowers, weighed},
    {Doubt::in_fade_in, "in_fade_in", choice, when_unsure, lowers, weighed},
    {Doubt::lone_note, "lone_note", choice, when_unsure, lowers, weighed},
    // The cut against the listing of the whole side.
    {Doubt::beyond_listing, "beyond_listing", listing_place, when_unsure, ignored, weighed},
    {Doubt::opens_in_gap, "opens_in_gap", listing_place, when_unsure, ignored, weighed},
    {Doubt::other_laying, "other_laying", laying, when_unsure, ignored, weighed},
    {Doubt::pause_split, "pause_split", pause, when_unsure, ignored, weighed},
    {Doubt::relaid_elsewhere, "relaid_elsewhere", relay, when_unsure, ignored, weighed},
    {Doubt::unclaimed_gap_before, "unclaimed_gap_before", unclaimed, when_unsure, ignored, weighed},
    {Doubt::misfit, "misfit", misfit, always, ignored, weighed},
    {Doubt::short_beside_doubt, "short_beside_doubt", misfit, always, ignored, weighed},
    {Doubt::dip_before_ending, "dip_before_ending", ending, when_unsure, ignored, weighed},
    {Doubt::side_off_listing, "side_off_listing", side, when_unsure, ignored, weighed},
    {Doubt::found_far, "found_far", none, always, ignored, weighed},
    {Doubt::not_found, "not_found", none, when_unsure, ignored, guess},
    // The cut without a listing.
    {Doubt::uncounted, "uncounted", none, when_unsure, lowers, weighed},
    {Doubt::likely_pause, "likely_pause", none, when_unsure, lowers, weighed},
    {Doubt::crossing, "crossing", none, when_unsure, lowers, weighed},
    {Doubt::ending_elsewhere, "ending_elsewhere", none, when_unsure, caps, weighed},
    {Doubt::no_gap, "no_gap", none, when_unsure, ignored, guess},
    // Either way.
    {Doubt::moved_apart, "moved_apart", none, always, ignored, guess},
};

// `doubt_row` takes a row by position alone, so two swapped rows would give each doubt the other's
// weights. With `weak_gap` at 0 and `rival` at 1, a table opening with `rival` fails at the first
// step.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].doubt != static_cast<Doubt>(i)) return false;
    }
    return true;
}

// Names are the only way to tell doubts apart in printed results, so an empty or repeated one is
// refused.
constexpr bool names_unique() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].name.empty()) return false;
        // Comparing with earlier rows alone still meets each pair once: row 2 is held against rows
        // 0 and 1, and row 0 against none.
        for (std::size_t j = 0; j < i; ++j) {
            if (kRows[i].name == kRows[j].name) return false;
        }
    }
    return true;
}

// The order check cannot replace this one, as it walks only the rows there are: with the last row,
// `moved_apart`, left out, the rest would still stand in order, and looking that doubt up would
// read past the table.
static_assert(std::size(kRows) == kDoubtCount, "every doubt has its row");
static_assert(rows_in_order(), "each row stands at its doubt's place in the enumeration");
static_assert(names_unique(), "every doubt has a name of its own");

}  // namespace

// Takes a real doubt, not `count_`, whose value lies one past the last row. The index is not
// checked at run time. The reference stays valid for the whole program, since the table is static.
const DoubtRow& doubt_row(Doubt doubt) {
    return kRows[static_cast<std::size_t>(doubt)];
}

std::string_view doubt_name(Doubt doubt) {
    return doubt_row(doubt).name;
}

// The order in which doubts were added leaves no trace: a set given `rival` and then `weak_gap`
// lists `weak_gap` first, and a doubt added twice appears once.
std::vector<Doubt> DoubtSet::list() const {
    std::vector<Doubt> doubts;
    for (std::size_t i = 0; i < kDoubtCount; ++i) {
        const auto doubt = static_cast<Doubt>(i);
        if (has(doubt)) doubts.push_back(doubt);
    }
    return doubts;
}

}  // namespace sondrel
