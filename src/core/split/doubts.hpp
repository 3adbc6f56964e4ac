#pragma once
// Why a cut is doubted: the reasons the placement found, kept on the cut, from which its confidence
// and its flag are computed in one place (cut_confidence and cut_flagged in working_cut.cpp). What
// each doubt does there is its row of one table, so a new doubt cannot go unweighed.

#include <cstdint>
#include <string_view>
#include <vector>

namespace sondrel {

enum class Doubt : std::uint8_t {
    // The choice of a gap near where the listing puts the boundary.
    weak_gap,                // the gap barely stands out of the music around it
    rival,                   // another candidate stands out nearly as clearly
    longer_rival,            // another candidate lasts much longer
    longer_at_listing,       // a much longer, better silence holds the listing's time
    rival_at_listing,        // a candidate as long and nearly as good lies at the listing's time
    rival_nearer,            // taken at the window's far end beside a nearer candidate
    other_side_of_pause,     // the other silence of its pause lies nearer the listing's time
    phrase_in_pause,         // a phrase parts its pause, the other silence as likely a boundary
    weak_but_for_music,      // stands out only as a silence of a pause with music between
    faint_dip,               // faint sound runs through it, or under the next track's opening
    quieter_silence_beside,  // a neighbouring silence goes down to the groove noise
    piece_goes_on,           // the music before it goes on at its level past it
    end_uncertain,           // the next track may start before the gap's end
    in_fade_in,              // a fade-in already runs at the cut: its start was not found
    lone_note,               // placed at one faint note heard long before the rest of the track
    // The cut against the listing of the whole side.
    beyond_listing,        // clearly beyond every place the listing puts it, another gap among them
    opens_in_gap,          // the next track may open unheard inside the gap, cut beyond the listing
    other_laying,          // another way of laying the listing puts it surely at another gap
    pause_split,           // one of two cuts at the silences of one pause, too weak by itself
    relaid_elsewhere,      // laid on from a doubtful cut before it, the listing puts it elsewhere
    unclaimed_gap_before,  // a clear gap lies unclaimed before it, and the next boundary has none
    misfit,                // one neighbouring track too long for its listed length, the other short
    short_beside_doubt,    // the track beside it, ending at a doubtful cut, keeps little of it
    dip_before_ending,     // a dip cut before a long gap that may be the last boundary instead
    side_off_listing,      // the side is far longer or shorter than its listing
    found_far,             // found only by the wider search
    not_found,             // no gap anywhere near: placed where the listing puts it
    // The cut without a listing.
    uncounted,         // which boundary it is rests on a count that is not sure
    likely_pause,      // much longer than the side's gaps, inside what would be one track
    crossing,          // a dip where one piece crosses into the next
    ending_elsewhere,  // the tracks ending at a long late gap would place it elsewhere
    no_gap,            // no gap left for it: the middle of the longest stretch
    // Either way.
    moved_apart,  // pushed away from a neighbouring cut or a side end
    // Not a doubt: the number of them. A doubt added above it without its row does not compile.
    count_,
};

inline constexpr std::size_t kDoubtCount = static_cast<std::size_t>(Doubt::count_);

// The kinds of doubt against a listing: each kind lowers a cut's confidence once, however many of
// its doubts fire, for the doubts of one kind are one guess, not several.
enum class DoubtKind : std::uint8_t {
    none,    // counts for nothing against a listing: it sets the confidence or the flag instead
    choice,  // the choice of the gap near the listing's time
    listing_place,  // the cut against the places the listing puts the boundary
    laying,
    pause,
    relay,
    unclaimed,
    misfit,
    ending,
    side,
    count_,  // not a kind: the number of them
};
inline constexpr std::size_t kDoubtKindCount = static_cast<std::size_t>(DoubtKind::count_);

// What a doubt does to the confidence of a cut placed without a listing.
enum class WithoutListing : std::uint8_t {
    ignored,  // nothing: a doubt about the listing's own places, or one that makes a guess
    lowers,   // the cut is as unsure as an uncounted one (once, however many such doubts fire)
    caps,     // the cut is at most as sure as an uncounted one
};

// Whether a doubt leaves the cut no surer than a guess at all, with a listing or without.
enum class Sureness : std::uint8_t { weighed, guess };

// Whether a doubt against a listing makes the cut ask for a look however sure it is. Without a
// listing every doubt does.
enum class Flagging : std::uint8_t { when_unsure, always };

// Everything the placement makes of one doubt.
struct DoubtRow {
    Doubt doubt;
    std::string_view name;  // as the benchmarks and tests print it, such as "rival_at_listing"
    DoubtKind kind;         // what it weighs against a listing
    Flagging flagging;
    WithoutListing without_listing;
    Sureness sureness;
};

// The doubt's row.
const DoubtRow& doubt_row(Doubt doubt);

// The doubt's name as the benchmarks and tests print it, such as "rival_at_listing".
std::string_view doubt_name(Doubt doubt);

// A set of doubts.
class DoubtSet {
public:
    DoubtSet() = default;
    DoubtSet(std::initializer_list<Doubt> doubts) {
        for (Doubt doubt : doubts) add(doubt);
    }

    void add(Doubt doubt) { m_bits |= bit(doubt); }
    void remove(Doubt doubt) { m_bits &= ~bit(doubt); }
    bool has(Doubt doubt) const { return (m_bits & bit(doubt)) != 0; }
    bool empty() const { return m_bits == 0; }
    // The doubts in the order of their enumeration.
    std::vector<Doubt> list() const;

    bool operator==(const DoubtSet&) const = default;

private:
    using Bits = std::uint64_t;
    static_assert(kDoubtCount <= 64, "every doubt has its own bit");

    static Bits bit(Doubt doubt) { return Bits{1} << static_cast<unsigned>(doubt); }

    Bits m_bits = 0;
};

}  // namespace sondrel
