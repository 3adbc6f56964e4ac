#pragma once
// The gaps of an envelope, found in stages a reader can follow: the silences between tracks (runs
// of the silence mask, merged when less than a second apart, parted where a quiet track runs
// through a long one, their ends pushed to the music's onset), then each gap's ends judged on the
// plain levels (a quiet intro, a fade-in's first notes, a fade-out's last), then the evidence of
// where the next track starts: swells, phrases and bursts in the plain levels, first notes, beats
// of ticks and fade-ins above the rumble. The first two stages need only the levels; the last
// reads the band levels too, measured where the first two put the gaps' ends.

#include <cstddef>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"
#include "core/split/plain_gaps.hpp"

namespace sondrel {

// The gaps of one envelope: found once, judged with or without band levels.
class GapSearch {
public:
    GapSearch(const Envelope& envelope, const LevelStats& stats, const std::vector<bool>& mask);

    // The gaps as the plain levels place them, in time order.
    const std::vector<FoundGap>& found() const { return m_found; }

    // The gaps with where the next track starts judged on the band levels too (none where `band`
    // holds none), their depths and the sound around them.
    std::vector<Gap> gaps(BandView band) const;

private:
    const Envelope& m_envelope;
    const LevelStats& m_stats;
    const std::vector<bool>& m_mask;
    std::vector<FoundGap> m_found;
};

}  // namespace sondrel
