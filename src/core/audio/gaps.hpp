#pragma once
// Adaptive level statistics of an envelope, its silence mask, and the gaps between tracks.
// All pure functions of their inputs.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"

namespace sondrel {

// Levels this far below the music are digital silence or a dropout, never groove noise. Groove
// noise under loud music may lie only a little above that line, its windows flickering a few dB
// about their median; a dropout falls this far below the noise around it.
inline constexpr float kBelowGrooveNoiseDb = 45.0F;
inline constexpr float kDropoutDb = 20.0F;

// A whole second of levels with this median and lowest level may set the noise floor under music
// at `reference_db`: it holds no digital silence and no dropout. False for a NaN level.
bool may_set_floor(float median_db, float lowest_db, float reference_db);

struct LevelStats {
    float floor_db = kSilenceDb;              // noise floor F
    float reference_db = kSilenceDb;          // music level R
    float threshold_db = kSilenceDb - 10.0F;  // a window below this is silent

    bool operator==(const LevelStats&) const = default;
};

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

    bool operator==(const Gap&) const = default;
};

// One stretch of equal mask values: windows [start, end).
struct Run {
    std::size_t start = 0;
    bool silent = false;
    std::size_t end = 0;

    bool operator==(const Run&) const = default;
};

// round(secs / hop_secs) windows, halves away from zero, saturating (negative gives 0).
std::size_t windows_for_secs(double secs, double hop_secs);

// R = the median of all levels (-120 with none).
LevelStats median_stats(const Envelope& envelope);

// R = the median of the music at least 10 dB above the quietest second (falls back to the median of
// all levels when that music lasts less than two seconds).
LevelStats reference_stats(const Envelope& envelope);

// Floor and threshold for reference level R; `sorted_levels` is the envelope's levels sorted
// ascending.
LevelStats level_stats(const Envelope& envelope, std::span<const float> sorted_levels,
                       float reference_db);

// Element floor(n / 2) of the sorted copy; `levels` must not be empty.
float block_median(std::span<const float> levels);

// True for windows strictly below the threshold; loud runs of up to 30 ms inside silence are
// filled.
std::vector<bool> silence_mask(const Envelope& envelope, const LevelStats& stats);

// Where the run of equal values starting at `start` ends: the first later index holding the other
// value, or `to`. Requires start < to <= mask.size().
std::size_t run_end(const std::vector<bool>& mask, std::size_t start, std::size_t to);

// Consecutive equal values as runs covering the whole mask; none for an empty mask.
std::vector<Run> run_lengths(const std::vector<bool>& mask);

// The gaps in time order, not overlapping, with their depths. Where `band` holds the levels above
// the rumble up to a gap's end, a fade-in's first notes heard there set its `early_secs`.
std::vector<Gap> find_gaps(const Envelope& envelope, const LevelStats& stats,
                           const std::vector<bool>& mask, BandView band = {});

// Where the band levels of a recording are worth measuring for its gaps: the last seconds of each,
// more of them of a long gap, where a slow swell may rise.
std::vector<WindowSpan> gap_end_spans(const Envelope& envelope, std::span<const Gap> gaps);

}  // namespace sondrel
