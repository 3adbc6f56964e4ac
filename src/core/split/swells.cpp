/*
 * Finds sound rising out of groove noise by comparing medians of whole chunks, so that one loud
 * window cannot pass for a swell. The backward search reuses the forward scan and keeps just its
 * last run, while the fade test measures the noise itself.
 */
#include "core/split/swells.hpp"

#include "core/split/gap_windows.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

std::vector<SwellRun> swell_runs(std::span<const float> levels, std::size_t from, std::size_t to,
                                 float noise_db, const SwellRule& rule) {
    std::vector<SwellRun> runs;
    const float above = noise_db + rule.above_db;
    bool in_run = false;
    for (std::size_t at = from; at + rule.chunk <= to; at += rule.step) {
        if (!median_at_least(levels.subspan(at, rule.chunk), above)) {
            in_run = false;
        } else if (in_run) {
            // Chunks may overlap: with chunk 4 and step 2, a run from 10 grows from [10, 14) to
            // [10, 16).
            runs.back().to = at + rule.chunk;
        } else {
            runs.push_back({at, at + rule.chunk});
            in_run = true;
        }
    }
    return runs;
}

bool fade_running_at(std::span<const float> levels, std::size_t from, std::size_t at,
                     const FadeRule& rule) {
    const std::size_t second = rule.second;
    const std::size_t half = at_least_one(second / 2);
    // Two whole seconds must fit before `at`, so that the quiet second never overlaps the tail it
    // is compared with.
    if (at < from + 2 * second || at + half > levels.size()) return false;
    RankSelector ranks;
    const float tail = ranks.median(levels.subspan(at - second, second));
    if (ranks.median(levels.subspan(at, half)) > tail + rule.leap_db) return false;
    for (std::size_t begin = from; begin + 2 * second <= at; begin += half) {
        if (ranks.median(levels.subspan(begin, second)) + rule.above_db <= tail) return true;
    }
    return false;
}

std::size_t swell_rise(std::span<const float> levels, std::size_t lowest, std::size_t at,
                       float noise_db, const SwellRule& rule) {
    if (at < lowest + rule.step) return at;
    // Keeps the chunks in step with `at`: lowest 10, at 21 and step 4 give starts 13 and 17.
    const std::size_t first = at - (at - lowest) / rule.step * rule.step;
    const std::size_t last = at - rule.step;  // the chunk just before `at`
    const std::vector<SwellRun> runs = swell_runs(levels, first, last + rule.chunk, noise_db, rule);
    if (runs.empty() || runs.back().to != last + rule.chunk) return at;
    return runs.back().from;
}

}  // namespace sondrel
