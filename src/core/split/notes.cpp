#include "core/split/notes.hpp"

#include <algorithm>

#include "core/split/tuning.hpp"

namespace sondrel {

NoteFinder::NoteFinder(std::span<const float> levels, float floor_db, double hop_secs)
    : m_levels(levels),
      m_note_level(floor_db + kNoteAboveFloorDb),
      m_note(std::max<std::size_t>(windows_for_secs(kNoteSecs, hop_secs), 1)),
      m_attack(std::max<std::size_t>(windows_for_secs(kAttackSecs, hop_secs), 1)) {}

bool NoteFinder::loud_as_note(std::size_t start, std::size_t end) const {
    return !median_below(m_levels.subspan(start, end - start), m_note_level);
}

// A note stays above the threshold for a note's length, or has an attack and rings on above the
// noise around it for a note's length from its start: the window after its attack still sounds,
// where a pop stops dead.
bool NoteFinder::is_note(const Run& run, float noise_db) const {
    const std::size_t length = run.end - run.start;
    if (run.silent || length < m_attack || !loud_as_note(run.start, run.end)) return false;
    if (length >= m_note) return true;
    if (run.start + m_note > m_levels.size()) return false;
    if (!(m_levels[run.end] >= noise_db + kRingingAboveNoiseDb)) return false;
    const auto quiet = static_cast<std::size_t>(static_cast<double>(m_note) * kRingingQuietShare);
    return m_ranks.at_rank(m_levels.subspan(run.start, m_note), quiet) >=
           noise_db + kRingingAboveNoiseDb;
}

bool NoteFinder::holds_note(const std::vector<bool>& mask, std::size_t from, std::size_t to,
                            float noise_db) const {
    return std::ranges::any_of(runs_between(mask, from, to),
                               [&](const Run& run) { return is_note(run, noise_db); });
}

bool NoteFinder::holds_burst(const std::vector<bool>& mask, std::size_t from, std::size_t to,
                             float noise_db) const {
    for (const Run& run : runs_between(mask, from, to)) {
        if (!run.silent && run.end - run.start >= m_attack && loud_as_note(run.start, run.end) &&
            !is_note(run, noise_db)) {
            return true;
        }
    }
    return false;
}

}  // namespace sondrel
