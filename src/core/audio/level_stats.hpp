#pragma once
// Adaptive level statistics of an envelope and its silence mask: how loud the music is, how loud
// the groove noise, and which windows are silent. All pure functions of their inputs.

#include <cstddef>
#include <span>
#include <vector>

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

// The runs of mask[from, to), with the mask's own window indexes.
std::vector<Run> runs_between(const std::vector<bool>& mask, std::size_t from, std::size_t to);

// Consecutive equal values as runs covering the whole mask; none for an empty mask.
std::vector<Run> run_lengths(const std::vector<bool>& mask);

}  // namespace sondrel
