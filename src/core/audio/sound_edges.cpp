/*
 * Looks for the edges of sound in a row of level windows, backwards or forwards from a given
 * position. The four searches share one frame: they clamp their bounds, limit themselves to
 * search.reach windows, and move in half-overlapping chunks that sounds() judges.
 * sound_start_before and sound_end_after follow the sound outwards and bridge pauses until
 * search.max_quiet is exceeded. The other two cross quiet and stop at the first chunk that sounds.
 * Ranges are half-open, and positions are indices into levels.
 */
#include "core/audio/sound_edges.hpp"

#include <algorithm>
#include <array>

#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

// Three neighbouring windows this far above the noise are a note: a click touches two at most.
constexpr float kNoteDb = 8.0F;
constexpr std::size_t kNoteWindows = 3;

// Whether the chunk [from, to) sounds above the noise; a note starting in it may reach on to
// `notes_to`, so that a note straddling two chunks counts.
bool sounds(std::span<const float> levels, std::size_t from, std::size_t to, std::size_t notes_to,
            const EdgeSearch& search) {
    const float note = search.noise_db + kNoteDb;
    std::size_t loud = 0;
    for (std::size_t i = from; i < notes_to; ++i) {
        // One window below the note level restarts the run, so two loud windows, a quiet one and
        // another loud one make no note. When notes_to equals from, the loop is empty and the
        // median alone decides.
        loud = levels[i] >= note ? loud + 1 : 0;
        if (loud >= kNoteWindows) return true;
    }
    return median_at_least(levels.subspan(from, to - from), search.noise_db + search.rise_db);
}

// Where the sound in a chunk that sounds begins: its first window that rises above the noise.
std::size_t first_above(std::span<const float> levels, std::size_t from, std::size_t to,
                        const EdgeSearch& search) {
    for (std::size_t i = from; i < to; ++i) {
        if (levels[i] >= search.noise_db + search.rise_db) return i;
    }
    // Reached, for instance, when rise_db is larger than kNoteDb and a note counted though none of
    // its windows reaches the rise; the chunk's start then stands in.
    return from;
}

// And where it ends: its last such window.
std::size_t last_above(std::span<const float> levels, std::size_t from, std::size_t to,
                       const EdgeSearch& search) {
    // Runs one above the window it tests, since an unsigned index counting down to 0 could not end
    // the loop.
    for (std::size_t i = to; i > from; --i) {
        if (levels[i - 1] >= search.noise_db + search.rise_db) return i - 1;
    }
    return to - 1;
}

// Chunks overlap by half, so that a rise no longer than a chunk is judged whole wherever it
// falls.
std::size_t half_chunk(std::size_t chunk) {
    // At least 1, or a chunk of one window would give a step of 0 and the searches would not
    // advance.
    return std::max<std::size_t>(chunk / 2, 1);
}

}  // namespace

// Returns the earliest start found going back from end, or end itself if nothing sounds.
std::size_t sound_start_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                               const EdgeSearch& search) {
    end = std::min(end, levels.size());
    lo = std::min(lo, end);
    // Taking the smaller of the two keeps the limit at or above lo without wrapping: with lo 100
    // and end 500, a reach of 1000 gives 100 and a reach of 50 gives 450.
    const std::size_t limit = end - std::min(search.reach, end - lo);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = half_chunk(chunk);
    std::size_t earliest = end;
    std::size_t quiet = 0;
    for (std::size_t at = end; at > limit;) {
        const std::size_t from = at - std::min(chunk, at - limit);
        // A note that starts in the chunk's last window needs two more, hence kNoteWindows - 1;
        // the cap at end keeps windows outside the search from completing it.
        const std::size_t notes_to = search.notes ? std::min(at + kNoteWindows - 1, end) : from;
        if (sounds(levels, from, at, notes_to, search)) {
            earliest = std::min(earliest, first_above(levels, from, at, search));
            quiet = 0;
        } else {
            // Adds the step, not the chunk, because neighbouring chunks share half their windows.
            // With chunks of 10 and max_quiet 10, the total goes 5, 10, 15, and the third quiet
            // chunk in a row ends the search.
            quiet += std::min(step, at - from);
            if (quiet > search.max_quiet) break;
        }
        at -= std::min(step, at - limit);
    }
    return earliest;
}

// Mirrors sound_start_before going forwards; the result is one past the last window of the sound,
// or begin if nothing sounds.
std::size_t sound_end_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                            const EdgeSearch& search) {
    hi = std::min(hi, levels.size());
    begin = std::min(begin, hi);
    const std::size_t limit = begin + std::min(search.reach, hi - begin);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = half_chunk(chunk);
    std::size_t latest = begin;
    std::size_t quiet = 0;
    for (std::size_t at = begin; at < limit;) {
        const std::size_t to = at + std::min(chunk, limit - at);
        const std::size_t notes_to = search.notes ? std::min(to + kNoteWindows - 1, hi) : at;
        if (sounds(levels, at, to, notes_to, search)) {
            latest = std::max(latest, last_above(levels, at, to, search) + 1);
            quiet = 0;
        } else {
            quiet += std::min(step, to - at);
            if (quiet > search.max_quiet) break;
        }
        at += std::min(step, limit - at);
    }
    return latest;
}

std::size_t sound_end_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                             const EdgeSearch& search) {
    end = std::min(end, levels.size());
    lo = std::min(lo, end);
    const std::size_t limit = end - std::min(search.reach, end - lo);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = half_chunk(chunk);
    for (std::size_t at = end; at > limit;) {
        const std::size_t from = at - std::min(chunk, at - limit);
        const std::size_t notes_to = search.notes ? std::min(at + kNoteWindows - 1, end) : from;
        if (sounds(levels, from, at, notes_to, search)) {
            return last_above(levels, from, std::min(notes_to, end), search) + 1;
        }
        at -= std::min(step, at - limit);
    }
    // No chunk within reach sounds, so the far limit of the search is the answer, not end.
    return limit;
}

std::size_t sound_start_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                              const EdgeSearch& search) {
    hi = std::min(hi, levels.size());
    begin = std::min(begin, hi);
    const std::size_t limit = begin + std::min(search.reach, hi - begin);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = half_chunk(chunk);
    for (std::size_t at = begin; at < limit;) {
        const std::size_t to = at + std::min(chunk, limit - at);
        const std::size_t notes_to = search.notes ? std::min(to + kNoteWindows - 1, hi) : at;
        if (sounds(levels, at, to, notes_to, search)) {
            // With notes off, notes_to equals at, so the maximum keeps the whole chunk in the
            // range searched.
            return first_above(levels, at, std::max(to, notes_to), search);
        }
        at += std::min(step, limit - at);
    }
    // As a result, limit can mean that nothing was found: it is begin plus the reach, or hi if
    // that comes first.
    return limit;
}

}  // namespace sondrel
