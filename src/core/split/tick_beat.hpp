#pragma once
// A beat of ticks opening a track: a hi-hat's, a shaker's or a rimshot's short ticks keeping time
// up to where the rest of the music starts. Each tick is as short as crackle; what tells a beat
// from crackle is that its ticks come one after another at a beat's spacing, and, where crackle as
// loud is heard, far more thickly than that crackle.

#include <cstddef>
#include <span>

namespace sondrel {

// What a beat is in one kind of levels.
struct BeatRule {
    float tick_db = 0.0F;          // a tick's windows lie this far above the noise
    std::size_t fewest_ticks = 2;  // the beat holds this many ticks at least
    std::size_t longest_tick = 1;  // windows; a tick's loud windows, drops of `bridge` bridged
    std::size_t bridge = 0;
    std::size_t closest = 0;   // windows between neighbouring onsets (and the last and the music)
    std::size_t farthest = 0;  // at least and at most
    bool keeps_time = false;   // the longest spacing is at most twice the shortest
    // Each tick rings on: this many of its first windows lie `ring_db` above the noise (0: any).
    std::size_t ring_windows = 0;
    float ring_db = 0.0F;
    // The ticks come this many times as thickly as the crackle as loud heard before the search
    // (0: not judged); no beat is heard where no crackle was heard before.
    double over_crackle = 0.0;
};

// A beat above the rumble where the band hears the next track start: a hi-hat's quick ticks, each
// loud window of which counts, as thick as crackle is sparse. Its envelope windows last `hop_secs`.
BeatRule band_beat_rule(double hop_secs);
// A steady beat of ringing ticks leading into a side's music in the plain levels.
BeatRule opening_beat_rule(double hop_secs);

// Where a beat leading up to window `found` of `levels` begins, searched back to window `lo`:
// the earliest tick at which the ticks from it up to `found` make a beat; `found` when none does.
std::size_t beat_start(std::span<const float> levels, std::size_t lo, std::size_t found,
                       float noise_db, const BeatRule& rule);

}  // namespace sondrel
