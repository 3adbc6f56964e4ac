/*
 * Estimates one side's groove noise and places the edges of its music, working on envelope windows
 * and their levels in dB. The medians share one reused buffer, so methods that take one are not
 * const. groove_noise and run_out_noise never return less than floor_db, and faint_sound_end
 * passes such an estimate on to sound_end_after. The widening methods compare single windows with
 * the floor instead.
 */
#include "core/split/trim_levels.hpp"

#include <algorithm>

#include "core/util/assert.hpp"

namespace sondrel {

bool TrimLevels::below(const WindowRun& run, float level) {
    SONDREL_ASSERT(run.start < run.end, "a run of sound holds windows");
    return medians.below(run.start, run.end, level);
}

bool TrimLevels::clearly_above_noise(const WindowRun& run) {
    SONDREL_ASSERT(run.start < run.end, "a run of sound holds windows");
    return medians.reaches(run.start, run.end, floor_db + kClearlyAboveFloorDb);
}

bool TrimLevels::is_note(const WindowRun& run) const {
    return notes.is_note(Run{run.start, false, run.end}, floor_db);
}

bool TrimLevels::holds_digital_silence(std::size_t from, std::size_t to) const {
    const float groove = floor_db - kDigitalSilenceDb;
    const auto first = levels.begin() + static_cast<std::ptrdiff_t>(from);
    const auto silent = std::count_if(first, first + static_cast<std::ptrdiff_t>(to - from),
                                      [groove](float level) { return level < groove; });
    // A tenth in whole numbers: of 500 windows, 50 silent ones are enough (500 >= 500) and 49 are
    // not. An empty range gives true.
    return static_cast<std::size_t>(silent) * 10 >= to - from;
}

float TrimLevels::groove_noise(std::size_t from, std::size_t to) {
    return std::max(floor_db, medians.of(from, to).value());
}

std::optional<float> TrimLevels::quietest_groove(std::size_t from, std::size_t to,
                                                 std::size_t block) {
    std::optional<float> quietest;
    // A remainder shorter than `block` is not judged. `block` must be at least 1, or `at` would
    // never advance.
    for (std::size_t at = from; at + block <= to; at += block) {
        if (holds_digital_silence(at, at + block)) continue;
        const float level = medians.of(at, at + block).value();
        quietest = std::min(level, quietest.value_or(level));
    }
    return quietest;
}

float TrimLevels::run_out_noise(std::size_t end, std::size_t to) {
    const std::size_t block = std::max<std::size_t>(windows.short_run, 1);
    const std::size_t limit = std::min(to, end + 6 * block);
    if (limit < end + 2 * block) return groove_noise(end, limit);
    return std::max(floor_db, quietest_groove(end, limit, block).value_or(floor_db));
}

float TrimLevels::loudest_second_before(std::size_t end, std::size_t start) {
    const std::size_t second = std::max<std::size_t>(windows.block, 1);
    float music = medians.of(end - second, end).value();
    // The second just before `end` is read without a look at `start`, so `end` must lie at least
    // one second past it. Earlier seconds join only while they fit after `start`.
    for (std::size_t at = end - second; at >= start + second && at + windows.short_run > end;
         at -= second) {
        music = std::max(music, medians.of(at - second, at).value());
    }
    return music;
}

std::size_t TrimLevels::faint_sound_end(std::size_t end, std::size_t to, EdgeSearch search) {
    const std::size_t noise_to = end + std::min(windows.groove_span, to - end);
    // An empty range has no median for groove_noise to unwrap, so it has to return here.
    if (noise_to == end) return end;
    search.noise_db = groove_noise(end, noise_to);
    return sound_end_after(levels, end, to, search);
}

std::size_t TrimLevels::widen_start(std::size_t start, std::size_t from) const {
    while (start > from && levels[start - 1] > floor_db + kDecayAboveFloorDb) --start;
    return start;
}

std::size_t TrimLevels::widen_end(std::size_t end, std::size_t to) const {
    // Each window above the line restarts the search behind it. With a decay_step of 5 and `end`
    // at 100, a loud window 103 moves `end` to 104, and windows 104 to 108 are tried next.
    for (;;) {
        const std::size_t limit = std::min(end + windows.decay_step, to);
        std::size_t i = end;
        while (i < limit && !(levels[i] > floor_db + kDecayAboveFloorDb)) ++i;
        if (i == limit) return end;
        end = i + 1;
    }
}

}  // namespace sondrel
