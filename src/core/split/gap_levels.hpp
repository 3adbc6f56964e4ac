#pragma once
// The statistics a side's gaps are sought with, by one rule for every kind of recording: a side
// recorded alone, or each side of a whole album in one file, judged on its own levels, never on
// another side's.

#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/level_stats.hpp"

namespace sondrel {

// Whether the median statistics of a side (median_stats) took the groove noise for the music: the
// threshold they give lies under the noise floor, so every window of that noise counts as sound.
bool median_is_groove_noise(const LevelStats& median);

// The statistics the gaps of `envelope`, one side's levels, are sought with: `median` (its
// median_stats), unless the median is groove noise; then the music's own level (reference_stats).
LevelStats gap_stats(const Envelope& envelope, const LevelStats& median);

// gap_stats with the silence mask they give, which is the median's own mask where they are the
// median's. Keeps `median_silent` by reference.
class GapLevels {
public:
    GapLevels(const Envelope& envelope, const LevelStats& median,
              const std::vector<bool>& median_silent);
    GapLevels(const GapLevels&) = delete;
    GapLevels& operator=(const GapLevels&) = delete;

    const LevelStats& stats() const { return m_stats; }
    const std::vector<bool>& silent() const { return m_own_silent ? m_silent : m_median_silent; }

private:
    LevelStats m_stats;
    bool m_own_silent = false;
    std::vector<bool> m_silent;
    const std::vector<bool>& m_median_silent;
};

}  // namespace sondrel
