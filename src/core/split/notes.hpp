#pragma once
// Clicks, notes and bursts: the short sounds of the groove noise around the music, told apart by
// their length and by how they end. A click of the record is over within a window or two and
// stops dead; a note rises clearly above the noise floor and lasts a tenth of a second, or has an
// attack and rings on like a struck or plucked note decaying; a burst is as long as an attack and
// as loud as a note but stops dead. The gap finding and the trimming both ask these questions.

#include <cstddef>
#include <span>
#include <vector>

#include "core/audio/level_stats.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

class NoteFinder {
public:
    // Notes in `levels`, whose noise floor is `floor_db`.
    NoteFinder(std::span<const float> levels, float floor_db, double hop_secs);

    // Whether the sound of `run` is a note where the groove noise around it lies at `noise_db`.
    bool is_note(const Run& run, float noise_db) const;
    // Whether the runs of mask[from, to) hold a note.
    bool holds_note(const std::vector<bool>& mask, std::size_t from, std::size_t to,
                    float noise_db) const;
    // Whether the sound in mask[from, to) holds a burst: as long as a note's attack and clearly
    // above the floor, but stopping dead. Crackle lasts a window or two; a burst this long may be
    // a struck first note of the next track.
    bool holds_burst(const std::vector<bool>& mask, std::size_t from, std::size_t to,
                     float noise_db) const;

    // The windows a note lasts at least.
    std::size_t note_windows() const { return m_note; }

private:
    // Whether windows [start, end) lie as loud as a note on the whole.
    bool loud_as_note(std::size_t start, std::size_t end) const;

    std::span<const float> m_levels;
    float m_note_level;
    std::size_t m_note;
    std::size_t m_attack;
    mutable RankSelector m_ranks;
};

}  // namespace sondrel
