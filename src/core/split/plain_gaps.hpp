#pragma once
// The first stages of the gap finding, on the plain levels alone: the silences between tracks
// (runs of the silence mask, merged when less than a second apart), parted where a quiet track
// runs through a long one, and their ends pushed to the music's onset and judged on the levels.

#include <cstddef>
#include <span>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/level_stats.hpp"
#include "core/split/gap_windows.hpp"
#include "core/split/notes.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

// A gap as the silences and the plain levels place it, in windows.
struct FoundGap {
    std::size_t start = 0;       // where the silence mask fell silent
    std::size_t silent_end = 0;  // where the silences ended, before the onset was sought
    std::size_t judged_end = 0;  // where the next track's sound starts in the plain levels
    std::size_t end = 0;  // the same, or a later gap's end where this one's reached past its start
    std::size_t quiet_from = 0;  // where the faint end of the sound before it dies away
    float noise_db = 0.0F;       // the median of its levels up to where its end was judged
};

// The stages that find the gaps and judge their ends on the plain levels.
class PlainGaps {
public:
    PlainGaps(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask)
        : m_levels(envelope.levels),
          m_stats(stats),
          m_mask(mask),
          m_windows(envelope.hop_secs),
          m_notes(m_levels, stats.floor_db, envelope.hop_secs) {}

    // Silences less than a second apart are one gap, unless music sounds between them.
    std::vector<FoundGap> silences() const;

    // A long gap holding a quiet track, or a quiet track's start or end, is gaps only where its
    // level goes down to the groove noise.
    std::vector<FoundGap> parted(const std::vector<FoundGap>& kept) const;

    // Each gap runs up to the last real silence before the music starts again, its ends judged on
    // the plain levels. A gap whose end reaches past the next one's start takes it in.
    std::vector<FoundGap> ended(const std::vector<FoundGap>& parts) const;

private:
    FoundGap ended(FoundGap gap) const;
    FoundGap gap_of(std::size_t start, std::size_t end) const;
    float noise_in(const FoundGap& gap) const;
    std::size_t onset_end(const FoundGap& gap) const;
    std::size_t step_up_start(std::size_t start, std::size_t end) const;
    float quietest_noise(std::size_t start, std::size_t end) const;
    std::size_t before_rising(std::size_t start, std::size_t end, float noise) const;
    std::size_t before_faint_start(const FoundGap& gap, std::size_t end, float noise) const;
    std::size_t after_faint_tail(std::size_t start, std::size_t end, float noise) const;

    std::span<const float> m_levels;
    const LevelStats& m_stats;
    const std::vector<bool>& m_mask;
    GapWindows m_windows;
    NoteFinder m_notes;
    mutable RankSelector m_ranks;
    mutable std::vector<float> m_second_medians;
};

}  // namespace sondrel
