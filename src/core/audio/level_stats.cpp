#include "core/audio/level_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/util/assert.hpp"
#include "core/util/level_ranks.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// How many levels lie from the first at or above `music_from` on in the total order: those at or
// above it, and the NaNs of positive sign sorted after them, or none when no level reaches it.
std::size_t music_windows(std::span<const float> levels, float music_from) {
    std::size_t at_least = 0;
    std::size_t positive_nans = 0;
    for (const float level : levels) {
        at_least += level >= music_from ? 1 : 0;
        positive_nans += std::isnan(level) && !std::signbit(level) ? 1 : 0;
    }
    return at_least == 0 ? 0 : at_least + positive_nans;
}

// Index round((n - 1) * fraction) of a sorted list of n > 0 values.
std::size_t rank_at(std::size_t count, double fraction) {
    const auto index = round_to<std::size_t>(static_cast<double>(count - 1) * fraction);
    return std::min(index, count - 1);
}

std::size_t block_windows(double hop_secs) {
    return std::max<std::size_t>(windows_for_secs(1.0, hop_secs), 1);
}

// Whether any level lies below `lowest` or is NaN. One pass without an early exit, which the
// compiler turns into vector code.
bool dips_below(std::span<const float> levels, float lowest) {
    bool dips = false;
    for (const float level : levels) dips |= !(level >= lowest);
    return dips;
}

// Floor and threshold for reference level R. The floor is the quietest whole second's median;
// `low_level` gives the fallback when no second qualifies (the element at kLowFloorFraction of
// the sorted levels), and is asked only then.
template <typename LowLevel>
LevelStats stats_for_reference(const Envelope& envelope, float reference_db, LowLevel low_level) {
    const std::span<const float> levels(envelope.levels);
    const std::size_t block = block_windows(envelope.hop_secs);
    const float lowest_allowed = reference_db - kBelowGrooveNoiseDb;

    // Blocks of digital silence, or that dip into it or a dropout, never set the floor; groove
    // noise whose windows flicker below the line does. Only a block whose median lies below the
    // floor so far needs its median selected.
    RankSelector ranks;
    bool found = false;
    float floor_db = 0.0F;
    for (std::size_t start = 0; block <= levels.size() - start; start += block) {
        const auto blk = levels.subspan(start, block);
        if (found && !median_below(blk, floor_db)) continue;
        // As may_set_floor, without finding the lowest level unless the block dips.
        const float median = ranks.median(blk);
        if (dips_below(blk, lowest_allowed) &&
            !(median >= lowest_allowed && !dips_below(blk, median - kDropoutDb))) {
            continue;
        }
        floor_db = median;
        found = true;
    }
    if (!found) floor_db = low_level();

    return {floor_db, reference_db, silence_threshold(floor_db, reference_db)};
}

}  // namespace

bool may_set_floor(float median_db, float lowest_db, float reference_db) {
    const float lowest_allowed = reference_db - kBelowGrooveNoiseDb;
    return lowest_db >= lowest_allowed ||
           (median_db >= lowest_allowed && lowest_db >= median_db - kDropoutDb);
}

float music_level_from(float quietest_second_db) {
    return quietest_second_db + kMusicAboveQuietestDb;
}

std::size_t music_reference_rank(std::size_t count, std::size_t music_count, std::size_t block) {
    const double least_music = kLeastMusicSecs * static_cast<double>(block);
    if (static_cast<double>(music_count) < least_music) return rank_at(count, 0.5);
    return count - music_count + rank_at(music_count, 0.5);
}

std::size_t low_floor_rank(std::size_t count) {
    return rank_at(count, kLowFloorFraction);
}

float silence_threshold(float floor_db, float reference_db) {
    return std::min(reference_db - kSilenceBelowMusicDb,
                    std::max(floor_db + kSilenceAboveFloorDb,
                             floor_db + kSilenceFloorToMusicShare * (reference_db - floor_db)));
}

std::size_t windows_for_secs(double secs, double hop_secs) {
    return round_to<std::size_t>(secs / hop_secs);
}

float block_median(std::span<const float> levels) {
    return median_of(levels);
}

LevelStats median_stats(const Envelope& envelope) {
    const std::span<const float> levels(envelope.levels);
    if (levels.empty()) return level_stats(envelope, {}, kSilenceDb);
    RankSelector ranks;
    const float reference = ranks.at_rank(levels, rank_at(levels.size(), 0.5));
    return stats_for_reference(
        envelope, reference, [&] { return ranks.at_rank(levels, low_floor_rank(levels.size())); });
}

LevelStats reference_stats(const Envelope& envelope) {
    const std::span<const float> levels(envelope.levels);
    if (levels.empty()) return level_stats(envelope, {}, kSilenceDb);

    // The few ranks wanted are selected, not found by sorting every level.
    RankSelector ranks;
    const std::size_t block = block_windows(envelope.hop_secs);
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t start = 0, length = 0; start < levels.size(); start += length) {
        length = std::min(block, levels.size() - start);
        quietest = std::min(quietest, ranks.median(levels.subspan(start, length)));
    }

    const std::size_t count = levels.size();
    const std::size_t music = music_windows(levels, music_level_from(quietest));
    const std::size_t rank = music_reference_rank(count, music, block);
    return stats_for_reference(envelope, ranks.at_rank(levels, rank),
                               [&] { return ranks.at_rank(levels, low_floor_rank(count)); });
}

LevelStats level_stats(const Envelope& envelope, std::span<const float> sorted_levels,
                       float reference_db) {
    return stats_for_reference(envelope, reference_db, [&] {
        return sorted_levels.empty() ? kSilenceDb
                                     : sorted_levels[low_floor_rank(sorted_levels.size())];
    });
}

std::vector<bool> silence_mask(const Envelope& envelope, const LevelStats& stats) {
    const std::span<const float> levels(envelope.levels);
    const std::size_t n = levels.size();
    const float threshold = stats.threshold_db;
    const std::size_t click = windows_for_secs(0.03, envelope.hop_secs);
    // Runs are found on the levels and filled a word at a time.
    std::vector<bool> mask(n);
    for (std::size_t start = 0; start < n;) {
        const bool silent = levels[start] < threshold;
        std::size_t end = start + 1;
        while (end < n && (levels[end] < threshold) == silent) ++end;
        const bool click_inside = start != 0 && end < n && end - start <= click;
        if (silent || click_inside) {
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(start),
                      mask.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        start = end;
    }
    return mask;
}

std::size_t run_end(const std::vector<bool>& mask, std::size_t start, std::size_t to) {
    SONDREL_ASSERT(start < to && to <= mask.size(), "run starts inside the mask");
    // Iterators step through the bits far faster than indexing each one, and std::find's loop,
    // unrolled, faster than a plain one.
    const auto at = mask.begin() + static_cast<std::ptrdiff_t>(start);
    const auto stop = mask.begin() + static_cast<std::ptrdiff_t>(to);
    return static_cast<std::size_t>(std::find(at + 1, stop, !*at) - mask.begin());
}

std::vector<Run> runs_between(const std::vector<bool>& mask, std::size_t from, std::size_t to) {
    std::vector<Run> runs;
    for (std::size_t start = from; start < to;) {
        const std::size_t end = run_end(mask, start, to);
        runs.push_back({start, mask[start], end});
        start = end;
    }
    return runs;
}

std::vector<Run> run_lengths(const std::vector<bool>& mask) {
    return runs_between(mask, 0, mask.size());
}

}  // namespace sondrel
