#pragma once
// Where faint sound beside a stretch of groove noise begins or ends: the first notes of a fade-in
// or a quiet intro, and the last of a fade-out, often sit at the noise's own level, where the
// silence mask cannot see them.

#include <cstddef>
#include <span>
#include <vector>

namespace sondrel {

struct EdgeSearch {
    float noise_db = 0.0F;      // the groove noise's median level
    std::size_t chunk = 1;      // windows judged together (50 ms)
    std::size_t max_quiet = 1;  // plain noise this long ends the search
    std::size_t reach = 0;      // the search goes at most this many windows
    bool notes = true;          // a note's attack (past a click's length) counts as sound
    float rise_db = 3.0F;       // a chunk whose median lies this far above the noise sounds
};

// Each window the quietest of it and its neighbours, into `steady`: crackle touches a window or
// two and has nothing of a note's sustain.
void steady_levels(std::span<const float> levels, std::vector<float>& steady);

// Walking back from window `end` (exclusive) towards `lo`: the first window of the earliest sound
// above the noise that reaches `end` with no longer stretch of plain noise than `max_quiet` between
// its parts; `end` when the windows just before it are plain noise. Sound is a chunk (chunks
// overlap by half) whose median rises `rise_db` above the noise, or, when `notes` is set, three
// neighbouring windows past a click's length clearly above it (a note's attack).
std::size_t sound_start_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                               const EdgeSearch& search);

// The mirror image: walking on from window `begin` towards `hi` (exclusive), the end of the latest
// such sound that reaches back to `begin`; `begin` when the windows after it are plain noise.
std::size_t sound_end_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                            const EdgeSearch& search);

// Walking back from window `end` (exclusive) over plain noise towards `lo`: where the latest sound
// before it ends, one past its last window above the noise; `end` when sound reaches `end`, and the
// farthest window reached when there is none. `max_quiet` plays no part.
std::size_t sound_end_before(std::span<const float> levels, std::size_t lo, std::size_t end,
                             const EdgeSearch& search);

// And its mirror image: walking on from window `begin` over plain noise towards `hi`, the first
// window of the earliest sound after it; the farthest window reached when there is none.
std::size_t sound_start_after(std::span<const float> levels, std::size_t begin, std::size_t hi,
                              const EdgeSearch& search);

}  // namespace sondrel
