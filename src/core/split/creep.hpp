#pragma once
// A slow fade-in's first seconds, buried under the groove noise: each second lifts the noise's
// median a little over its quietest second, one after another up to where the music is heard.
// Groove noise alone wanders less, and crackle touches a window or two and leaves a second's
// median alone.

#include <algorithm>
#include <cstddef>
#include <limits>

#include "core/audio/level_stats.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {

// The window counts of that walk at one envelope's hop: a second, and how long the lifted seconds
// must hold.
struct CreepWindows {
    explicit CreepWindows(double hop)
        : second(std::max<std::size_t>(windows_for_secs(kCreepSecs, hop), 1)),
          held(windows_for_secs(kCreepHeldSecs, hop)) {}

    std::size_t second, held;
};

// Where a fade-in heard from `rise` began inside windows [start, rise): the earliest of the
// seconds (taken half a second apart) lifted over the quietest second there, one after another up
// to the rise, when they hold long enough; `rise` otherwise. `median_of(at, count)` is the median
// level of windows [at, at + count).
template <class MedianOf>
std::size_t creep_start(std::size_t start, std::size_t rise, const CreepWindows& windows,
                        const MedianOf& median_of) {
    const std::size_t second = windows.second;
    const std::size_t step = std::max<std::size_t>(second / 2, 1);
    if (rise < start + 2 * second) return rise;
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t at = start; at + second <= rise; at += step) {
        quietest = std::min(quietest, median_of(at, second));
    }
    std::size_t earliest = rise;
    for (std::size_t at = rise - second; at >= start + step; at -= step) {
        if (!(median_of(at, second) >= quietest + kCreepDb)) break;
        earliest = at;
    }
    return rise - earliest >= windows.held ? earliest : rise;
}

}  // namespace sondrel
