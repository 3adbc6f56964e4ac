/*
 * Picks the levels a side's gaps are judged by: its median statistics, or the reference ones where
 * the median's threshold sinks below the noise floor.
 */
#include "core/split/gap_levels.hpp"

namespace sondrel {

bool median_is_groove_noise(const LevelStats& median) {
    return median.threshold_db < median.floor_db;
}

LevelStats gap_stats(const Envelope& envelope, const LevelStats& median) {
    return median_is_groove_noise(median) ? reference_stats(envelope) : median;
}

GapLevels::GapLevels(const Envelope& envelope, const LevelStats& median,
                     const std::vector<bool>& median_silent)
    : m_stats(gap_stats(envelope, median)),
      m_own_silent(m_stats != median),
      m_median_silent(median_silent) {
    // A mask is computed only for statistics that differ from the median's.
    if (m_own_silent) m_silent = silence_mask(envelope, m_stats);
}

}  // namespace sondrel
