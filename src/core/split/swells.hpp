#pragma once
// Swells: stretches where sound rises above the groove noise for a second or more, as a fade-in's
// first seconds, a quiet hidden piece or a quiet opening do, where groove noise keeps its level.
// The gap finding and the trimming both look for them.

#include <cstddef>
#include <span>
#include <vector>

namespace sondrel {

struct SwellRule {
    std::size_t chunk = 1;  // windows judged together by their median
    std::size_t step = 1;   // windows between the starts of neighbouring chunks
    float above_db = 0.0F;  // a chunk swells when its median lies this far above the noise
};

// Swelling chunks in a row: windows [from, to), from the first chunk's start to the last's end.
struct SwellRun {
    std::size_t from = 0;
    std::size_t to = 0;

    bool operator==(const SwellRun&) const = default;
};

// The runs of swelling chunks among those starting at `from`, `from + step`, ... and ending by
// `to`, in time order.
std::vector<SwellRun> swell_runs(std::span<const float> levels, std::size_t from, std::size_t to,
                                 float noise_db, const SwellRule& rule);

struct FadeRule {
    std::size_t second = 1;  // windows judged together by their median
    float above_db = 0.0F;   // the second before lies this far over the quietest second
    float leap_db = 0.0F;    // the half second after rises no more than this over it
};

// Whether a fade-in already runs at `at`: the second before it lies well over the quietest second
// of [from, at) (the groove noise; seconds half a second apart), and the sound goes on from there
// without the leap of music that starts.
bool fade_running_at(std::span<const float> levels, std::size_t from, std::size_t at,
                     const FadeRule& rule);

// Where the run of swelling chunks that ends with the chunk just before `at` (chunks a step apart,
// counted back from `at`) begins, searched back to `lowest`; `at` when that chunk does not swell.
std::size_t swell_rise(std::span<const float> levels, std::size_t lowest, std::size_t at,
                       float noise_db, const SwellRule& rule);

}  // namespace sondrel
