#pragma once
// The evidence the cut placement reads about a side's candidate gaps: how each gap stands out and
// what sound lies around it, and how neighbouring gaps bound pauses, applause and pieces that go
// on. One detector per idea; each is a pure function of the gaps.

#include <cstddef>
#include <optional>
#include <span>

#include "core/split/gaps.hpp"

namespace sondrel {

// --- One gap by itself ---

// Whether sound was heard on both sides of the gap.
bool sound_heard_around(const Gap& gap);
// Whether that sound is alike on both sides, as one piece's pausing is (its widths too, where the
// gap has them).
bool sounds_alike(const Gap& gap);
// Sound heard on both sides and not alike: the mark of two tracks.
bool parts_different_sound(const Gap& gap);
// Sound heard on both sides and alike: the gap may be a pause inside one piece.
bool joins_one_piece(const Gap& gap);
// Whether the gap goes down to the side's groove noise between sound clearly heard above it.
bool down_to_groove_noise(const Gap& gap);
// How deep the gap counts: one down to the groove noise between music as deep as a clear gap.
float judged_depth(const Gap& gap);
// The gap as deep as it counts.
Gap as_judged(const Gap& gap);
double judged_quality(const Gap& gap);
// Two silences (`first` before `second`) judged as one gap from the first's start to the second's
// end, as deep as the deeper.
double joined_quality(const Gap& first, const Gap& second);
// Whether faint sound runs through the gap: its noise stays clearly above the groove noise.
bool faint_sound_in(const Gap& gap);
// A dip inside loud music: faint sound through it, loud music on both sides.
bool dip_in_loud_music(const Gap& gap);
// Whether the sound after the gap opens barely above the gap's own noise.
bool opens_barely_above(const Gap& gap);
// Faint sound through the gap and a next track opening barely above it: the track may open
// anywhere under that sound.
bool opens_under_faint_sound(const Gap& gap);
// Whether the next track may open unheard inside the gap: no first sound of it swelled there for
// as long as a swell is held (an attack's rise is heard at any opening).
bool may_open_unheard_in(const Gap& gap);
// A dip too short for a silence between tracks with faint sound through it.
bool faint_sound_throughout(const Gap& gap);
// A dip above the groove noise beside a much longer gap: a person takes the longer.
bool dip_beside_longer_gap(const Gap& gap, const Gap& longer);
// Long enough, with enough sound after it before `end_secs`, to part the listed tracks from
// unlisted audio after them.
bool long_gap_before_audio(const Gap& gap, double end_secs);
// Long, clear and between sound of two kinds: it stands out as a gap between tracks does.
bool clear_by_itself(const Gap& gap);

// --- Two neighbouring gaps ---

// The level of the stretch between two neighbouring gaps: the louder of what each heard of it.
float level_between(const Gap& earlier, const Gap& later);
// Whether two neighbouring gaps are a pause's length apart.
bool pause_apart(const Gap& earlier, const Gap& later);
// Whether the stretch between them lies clearly below `music`.
bool clearly_below_music(const Gap& earlier, const Gap& later, float music);
// Whether it lies clearly below the music on either side of them: a pause, not a phrase, by its
// level alone.
bool clearly_below_quieter_music(const Gap& earlier, const Gap& later);
// Whether the stretch from `earlier` up to its next gap sounds like applause, whatever its level:
// broadband sound whose channels are unlike in the treble.
bool sounds_like_applause(const Gap& earlier);
// Whether `stop` is the short stop of a song ending "chord, a short stop, the final chord", with
// `later` the silence after that chord: the chord alone lies between them, and the music after
// `later` lies clearly under the music before the stop, and unlike the chord. `later` is then the
// boundary, shallower only for the quieter next track beside it.
bool final_chord_between(const Gap& stop, const Gap& later);

// A side's candidate gaps, sorted by start, and the loudest applause heard between two of them
// when the side is live: everything that judges one candidate by its neighbours reads this.
struct SideGaps {
    std::span<const Gap> gaps;
    std::optional<float> applause_db;

    // The candidates with the applause of the side they part, when it is live and has
    // `boundaries` boundaries.
    static SideGaps of(std::span<const Gap> candidates, std::size_t boundaries);

    std::size_t size() const { return gaps.size(); }
    const Gap& operator[](std::size_t at) const { return gaps[at]; }
    std::size_t index_of(const Gap& gap) const {
        return static_cast<std::size_t>(&gap - gaps.data());
    }

    // Whether the neighbours `earlier` and `later` bound a stretch no louder than the applause.
    bool bound_applause(const Gap& earlier, const Gap& later) const;
    // Whether they bound one stretch of quiet sound between the same two tracks.
    bool bound_one_pause(const Gap& earlier, const Gap& later) const;
    // Whether candidates i and j are one gap, or neighbours bounding one pause.
    bool same_pause(std::size_t i, std::size_t j) const;
    // Whether candidate `at` begins a pause of its own rather than closing its neighbour's.
    bool opens_pause(std::size_t at) const { return !(at > 0 && same_pause(at - 1, at)); }
    // Whether candidate `at` bounds one pause with a neighbour.
    bool bounds_pause(std::size_t at) const;
    // On a live side, whether candidate `at` has music on both sides and no applause beside it.
    bool inside_live_track(std::size_t at) const;
    // Whether candidate `at` keeps faint sound where a neighbour `eligible` holds for, a pause's
    // length away, goes down to the groove noise while the sound between is as loud as the music
    // on one side (applause aside).
    template <class Eligible>
    bool quieter_silence_beside(std::size_t at, const Eligible& eligible) const;
    // Whether the music before candidate `at` goes on at its level up to a neighbour, clear by
    // itself and taken by `qualifies` too, beyond which the sound turns clearly different.
    template <class Qualifies>
    bool piece_goes_on_past(std::size_t at, const Qualifies& qualifies) const;

private:
    // Whether the neighbour `other` of candidate `at` goes down to the groove noise a pause's
    // length away, with the sound between as loud as the music on one side.
    bool quieter_neighbour(std::size_t at, std::size_t other) const;
    // Whether the music before candidate `at` goes on at its level up to neighbour `other`.
    bool music_goes_on_to(std::size_t at, std::size_t other) const;
};

template <class Eligible>
bool SideGaps::quieter_silence_beside(std::size_t at, const Eligible& eligible) const {
    if (down_to_groove_noise(gaps[at])) return false;
    for (const std::size_t other : {at - 1, at + 1}) {
        if (other < size() && eligible(other) && quieter_neighbour(at, other)) return true;
    }
    return false;
}

template <class Qualifies>
bool SideGaps::piece_goes_on_past(std::size_t at, const Qualifies& qualifies) const {
    for (const std::size_t other : {at - 1, at + 1}) {
        if (other < size() && qualifies(gaps[other]) && music_goes_on_to(at, other)) return true;
    }
    return false;
}

}  // namespace sondrel
