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

// The level rules below are the program's defined behaviour, the same for a loaded file and for a
// recording followed live, so that both find the same music level, floor and gaps.
// Music is what lies this far over the quietest second: groove noise, however it wanders, stays
// closer to its own quietest stretch, and the quietest music far above it.
inline constexpr float kMusicAboveQuietestDb = 10.0F;
// Less music than this is too little to set the music level: the median of everything is the
// better guess then.
inline constexpr double kLeastMusicSecs = 2.0;
// Where no whole second can set the floor, it is this low a share of the sorted levels.
inline constexpr double kLowFloorFraction = 0.02;
// A silent window lies at least this far under the music, and otherwise this far over the floor or
// this share of the way from the floor to the music, whichever is higher.
inline constexpr float kSilenceBelowMusicDb = 10.0F;
inline constexpr float kSilenceAboveFloorDb = 6.0F;
inline constexpr float kSilenceFloorToMusicShare = 0.3F;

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

// The level from which a window counts as music, over the quietest second of the levels.
float music_level_from(float quietest_second_db);

// The rank, in `count` levels sorted in the total order, of the music level R when `music_count`
// of them (the top of the sorted list) reach music_level_from; `block` windows make one second.
std::size_t music_reference_rank(std::size_t count, std::size_t music_count, std::size_t block);

// The rank, in `count` > 0 sorted levels, of the floor taken when no whole second can set it.
std::size_t low_floor_rank(std::size_t count);

// The level under which a window is silent, for noise floor F and music level R.
float silence_threshold(float floor_db, float reference_db);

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
