#include "core/split/sound_edges.hpp"

#include <algorithm>
#include <array>

#include "core/split/tuning.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

// Whether the chunk [from, to) sounds above the noise; a note starting in it may reach on to
// `notes_to`, so that a note straddling two chunks counts.
bool sounds(std::span<const float> levels, std::size_t from, std::size_t to, std::size_t notes_to,
            const EdgeSearch& search) {
    const float note = search.noise_db + kEdgeNoteDb;
    std::size_t loud = 0;
    for (std::size_t i = from; i < notes_to; ++i) {
        loud = levels[i] >= note ? loud + 1 : 0;
        if (loud >= kPastClickWindows) return true;
    }
    return median_at_least(levels.subspan(from, to - from), search.noise_db + search.rise_db);
}

// Where the sound in a chunk that sounds begins: its first window that rises above the noise.
std::size_t first_above(std::span<const float> levels, std::size_t from, std::size_t to,
                        const EdgeSearch& search) {
    for (std::size_t i = from; i < to; ++i) {
        if (levels[i] >= search.noise_db + search.rise_db) return i;
    }
    return from;
}

// And where it ends: its last such window.
std::size_t last_above(std::span<const float> levels, std::size_t from, std::size_t to,
                       const EdgeSearch& search) {
    for (std::size_t i = to; i > from; --i) {
        if (levels[i - 1] >= search.noise_db + search.rise_db) return i - 1;
    }
    return to - 1;
}

// One chunk of a walk: windows [from, to), a note starting in it reaching on to `notes_to`, and
// the windows the walk moves on by after it.
struct Chunk {
    std::size_t from;
    std::size_t to;
    std::size_t notes_to;
    std::size_t step;
};

// Chunks overlap by half, so that a rise no longer than a chunk is judged whole wherever it
// falls. Walking back from `end` (clamped to the levels) towards `lo`, at most `search.reach`
// windows: `visit(chunk)` sees each chunk in turn until it returns false.
template <typename Visit>
void walk_back(std::span<const float> levels, std::size_t lo, std::size_t end,
               const EdgeSearch& search, Visit&& visit) {
    end = std::min(end, levels.size());
    lo = std::min(lo, end);
    const std::size_t limit = end - std::min(search.reach, end - lo);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = std::max<std::size_t>(chunk / 2, 1);
    for (std::size_t at = end; at > limit;) {
        const std::size_t from = at - std::min(chunk, at - limit);
        const std::size_t notes_to =
            search.notes ? std::min(at + kPastClickWindows - 1, end) : from;
        if (!visit(Chunk{from, at, notes_to, std::min(step, at - from)})) return;
        at -= std::min(step, at - limit);
    }
}

// And walking on from `begin` towards `hi`.
template <typename Visit>
void walk_on(std::span<const float> levels, std::size_t begin, std::size_t hi,
             const EdgeSearch& search, Visit&& visit) {
    hi = std::min(hi, levels.size());
    begin = std::min(begin, hi);
    const std::size_t limit = begin + std::min(search.reach, hi - begin);
    const std::size_t chunk = std::max<std::size_t>(search.chunk, 1);
    const std::size_t step = std::max<std::size_t>(chunk / 2, 1);
    for (std::size_t at = begin; at < limit;) {
        const std::size_t to = at + std::min(chunk, limit - at);
        const std::size_t notes_to = search.notes ? std::min(to + kPastClickWindows - 1, hi) : at;
        if (!visit(Chunk{at, to, notes_to, std::min(step, to - at)})) return;
        at += std::min(step, limit - at);
    }
}

// The far end of a walk's reach: where a walk that finds nothing stops.
std::size_t reach_back(std::span<const float> levels, std::size_t lo, std::size_t end,
                       const EdgeSearch& search) {
    end = std::min(end, levels.size());
    return end - std::min(search.reach, end - std::min(lo, end));
}

std::size_t reach_on(std::span<const float> levels, std::size_t begin, std::size_t hi,
                     const EdgeSearch& search) {
    hi = std::min(hi, levels.size());
    begin = std::min(begin, hi);
    return begin + std::min(search.reach, hi - begin);
}

}  // namespace

void steady_levels(std::span<const float> levels, std::vector<float>& steady) {
    const std::size_t size = levels.size();
    steady.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t lo = i == 0 ? 0 : i - 1;
        steady[i] =
            *std::min_element(levels.begin() + static_cast<std::ptrdiff_t>(lo),
                              levels.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, size)));
    }
}

std::size_t sound_start_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                               const EdgeSearch& search) {
    std::size_t earliest = std::min(end, levels.size());
    std::size_t quiet = 0;
    walk_back(levels, lo, end, search, [&](const Chunk& c) {
        if (sounds(levels, c.from, c.to, c.notes_to, search)) {
            earliest = std::min(earliest, first_above(levels, c.from, c.to, search));
            quiet = 0;
            return true;
        }
        quiet += c.step;
        return quiet <= search.max_quiet;
    });
    return earliest;
}

std::size_t sound_end_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                            const EdgeSearch& search) {
    std::size_t latest = std::min(begin, std::min(hi, levels.size()));
    std::size_t quiet = 0;
    walk_on(levels, begin, hi, search, [&](const Chunk& c) {
        if (sounds(levels, c.from, c.to, c.notes_to, search)) {
            latest = std::max(latest, last_above(levels, c.from, c.to, search) + 1);
            quiet = 0;
            return true;
        }
        quiet += c.step;
        return quiet <= search.max_quiet;
    });
    return latest;
}

std::size_t sound_end_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                             const EdgeSearch& search) {
    std::size_t found = reach_back(levels, lo, end, search);
    walk_back(levels, lo, end, search, [&](const Chunk& c) {
        if (!sounds(levels, c.from, c.to, c.notes_to, search)) return true;
        found = last_above(levels, c.from, c.notes_to, search) + 1;
        return false;
    });
    return found;
}

std::size_t sound_start_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                              const EdgeSearch& search) {
    std::size_t found = reach_on(levels, begin, hi, search);
    walk_on(levels, begin, hi, search, [&](const Chunk& c) {
        if (!sounds(levels, c.from, c.to, c.notes_to, search)) return true;
        found = first_above(levels, c.from, std::max(c.to, c.notes_to), search);
        return false;
    });
    return found;
}

}  // namespace sondrel
