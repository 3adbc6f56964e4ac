#pragma once
// The gaps between tracks: where the silences of an envelope lie, how deep they are, what sound
// lies around them, and where the next track's first sound starts in each.

#include <optional>
#include <span>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/level_stats.hpp"
#include "core/audio/treble.hpp"

namespace sondrel {

struct Gap {
    double start = 0.0;  // seconds from the start of the recording
    double end = 0.0;    // seconds from the start of the recording
    float depth = 0.0F;  // dB below its surroundings, never negative
    // Faint sound above the groove noise lies inside the gap close before its end, or was taken
    // into it as blips: the next track may start earlier than `end`.
    bool end_uncertain = false;
    // The next track's first faint sound, heard only above the rumble or swelling slowly out of
    // the noise, starts this long before `end`: a cut at the gap goes there.
    double early_secs = 0.0;
    // The level of the sound in the seconds before and after the gap (the medians of its windows
    // that are not silent), which `depth` takes together.
    float before_db = kSilenceDb;
    float after_db = kSilenceDb;
    // The stereo width of the sound before and after the gap (see stereo_width.hpp), where it was
    // measured.
    std::optional<float> before_width_db = std::nullopt;
    std::optional<float> after_width_db = std::nullopt;
    // The level of the groove noise inside the gap (the median of its silent windows), and how far
    // it lies above the noise floor of the levels it was found on, where that was measured.
    float noise_db = kSilenceDb;
    std::optional<float> above_floor_db = std::nullopt;
    // Where the cut goes, a fade-in of the next track already runs: its start was not found.
    bool in_fade_in = false;
    // The next track's start, where the cut goes, rests on one faint note heard above the rumble
    // a second or more before the rest of it.
    bool lone_note = false;
    // How the sound from the gap's end up to the next gap sounds in the treble, where that gap lies
    // a pause's length after it and the sound's level alone leaves open whether it is a pause.
    std::optional<Treble> treble_after = std::nullopt;

    bool operator==(const Gap&) const = default;
};

// The gaps in time order, not overlapping, with their depths. Where `band` holds the levels above
// the rumble up to a gap's end, a fade-in's first notes heard there set its `early_secs`.
std::vector<Gap> find_gaps(const Envelope& envelope, const LevelStats& stats,
                           const std::vector<bool>& mask, BandView band = {});

// Where the band levels of a recording are worth measuring for its gaps: the last seconds of each,
// more of them of a long gap, where a slow fade-in may rise.
std::vector<WindowSpan> gap_end_spans(const Envelope& envelope, std::span<const Gap> gaps);

}  // namespace sondrel
