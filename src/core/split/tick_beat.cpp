#include "core/split/tick_beat.hpp"

#include <algorithm>
#include <limits>

#include "core/audio/level_stats.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// The ticks met so far, walking back from the music.
struct Ticks {
    std::size_t count = 0;
    std::size_t loud_windows = 0;
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    std::size_t longest = 0;
};

// Where the tick whose last loud window lies before `at` starts: its loud windows walking back,
// drops of up to `bridge` windows bridged, and how many of its windows are loud.
std::pair<std::size_t, std::size_t> tick_onset(std::span<const float> levels, std::size_t lo,
                                               std::size_t at, float loud, const BeatRule& rule) {
    std::size_t onset = at - 1;
    std::size_t loud_windows = 1;
    for (std::size_t i = onset; i > lo && onset - (i - 1) <= rule.bridge;) {
        --i;
        if (levels[i] >= loud) {
            onset = i;
            ++loud_windows;
        }
    }
    return {onset, loud_windows};
}

// Whether the tick at `onset` rings on over its first windows, short of `to`, as a struck sound
// does; a click stops dead after a window or two.
bool rings(std::span<const float> levels, std::size_t onset, std::size_t to, float noise_db,
           const BeatRule& rule) {
    if (rule.ring_windows == 0) return true;
    const std::size_t span = std::min(rule.bridge + 1, to - onset);
    const auto ringing =
        std::count_if(levels.begin() + static_cast<std::ptrdiff_t>(onset),
                      levels.begin() + static_cast<std::ptrdiff_t>(onset + span),
                      [&](float level) { return level >= noise_db + rule.ring_db; });
    return static_cast<std::size_t>(ringing) >= rule.ring_windows;
}

// Loud windows per window before `lo`: how thick the crackle as loud as a tick lies.
double crackle_per_window(std::span<const float> levels, std::size_t lo, float loud) {
    const auto crackle =
        std::count_if(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(lo),
                      [&](float level) { return level >= loud; });
    return static_cast<double>(crackle) / static_cast<double>(lo);
}

bool makes_beat(const Ticks& ticks, std::size_t span, double crackle, const BeatRule& rule) {
    if (ticks.count < rule.fewest_ticks) return false;
    if (rule.keeps_time && ticks.longest > 2 * ticks.shortest) return false;
    const double as_crackle = rule.over_crackle * crackle * static_cast<double>(span);
    return static_cast<double>(ticks.loud_windows) >= as_crackle;
}

}  // namespace

BeatRule band_beat_rule(double hop_secs) {
    BeatRule rule;
    rule.tick_db = kBandTickAboveNoiseDb;
    rule.fewest_ticks = kBandBeatTicks;
    rule.farthest = windows_for_secs(kBandTickSpacingSecs, hop_secs);
    rule.over_crackle = kBeatOverCrackle;
    return rule;
}

BeatRule opening_beat_rule(double hop_secs) {
    BeatRule rule;
    rule.tick_db = kOpeningTickAboveFloorDb;
    rule.fewest_ticks = kOpeningBeatTicks;
    rule.longest_tick = std::max<std::size_t>(windows_for_secs(kNoteSecs, hop_secs), 1);
    rule.bridge = std::max<std::size_t>(windows_for_secs(kTickRingSecs, hop_secs), 1);
    rule.closest = windows_for_secs(kOpeningBeatClosestSecs, hop_secs);
    rule.farthest = windows_for_secs(kOpeningBeatFarthestSecs, hop_secs);
    rule.keeps_time = true;
    rule.ring_windows = kTickRingWindows;
    rule.ring_db = kTickRingDb;
    return rule;
}

std::size_t beat_start(std::span<const float> levels, std::size_t lo, std::size_t found,
                       float noise_db, const BeatRule& rule) {
    const float loud = noise_db + rule.tick_db;
    if (rule.over_crackle > 0.0 && lo == 0) return found;
    const double crackle = rule.over_crackle > 0.0 ? crackle_per_window(levels, lo, loud) : 0.0;
    Ticks ticks;
    std::size_t beat = found;
    std::size_t next = found;  // the onset after the tick being sought
    while (next > lo) {
        std::size_t at = next;
        while (at > lo && !(levels[at - 1] >= loud)) --at;
        if (at == lo) break;
        const auto [onset, loud_windows] = tick_onset(levels, lo, at, loud, rule);
        const std::size_t spacing = next - onset;
        if (at - onset > rule.longest_tick || spacing < rule.closest || spacing > rule.farthest ||
            !rings(levels, onset, next, noise_db, rule)) {
            break;
        }
        ++ticks.count;
        ticks.loud_windows += loud_windows;
        ticks.shortest = std::min(ticks.shortest, spacing);
        ticks.longest = std::max(ticks.longest, spacing);
        if (makes_beat(ticks, found - onset, crackle, rule)) beat = onset;
        next = onset;
    }
    return beat;
}

}  // namespace sondrel
