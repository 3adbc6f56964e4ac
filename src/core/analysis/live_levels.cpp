/*
 * Keeps running level statistics of a growing recording, so that a new snapshot costs only the
 * work of its added windows plus one merge. `follow` comes first: it appends the windows it hasn't
 * seen, or starts afresh when the snapshot does not extend the last one, and updates the sorted
 * copy and the per-block medians and minima. Most queries then scan those block medians, about one
 * a second, and so answer in block edges; the ones that need finer times go back to the windows.
 * Medians of window ranges are cached until the next restart.
 */
#include "core/analysis/live_levels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/split/tuning.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// Times computed from window counts land a rounding error off a window's or a block's edge: these
// tolerances, in windows and in blocks, put them back on it.
constexpr double kWindowEdgeTolerance = 1e-6;
constexpr double kBlockEdgeTolerance = 1e-9;
// The quartiles whose distance is a stretch's spread.
constexpr double kLowerQuartile = 0.25;
constexpr double kUpperQuartile = 0.75;

// Element round((n - 1) * fraction) of a sorted, non-empty list.
float sorted_at(std::span<const float> sorted, double fraction) {
    // Five values have indices 0 to 4, so a fraction of 0.25 picks index 1 and 0.75 picks index 3.
    // An empty list would wrap the size below zero.
    const auto index = round_to<std::size_t>(static_cast<double>(sorted.size() - 1) * fraction);
    return sorted[std::min(index, sorted.size() - 1)];
}

// The level faint sound clears over the noise of `seconds` (one-second medians): their median,
// and above it the faint margin or that many spreads of theirs (their median distance from it),
// whichever is higher.
float faint_line(std::vector<float> seconds, const FaintSound& faint) {
    const float noise_db = median_of(seconds);
    // The list is overwritten with distances, so its median must be taken before. For seconds of
    // -60, -61, -59, -60 and -56 the median is -60 and the distances 0, 1, 1, 0, 4 have median 1:
    // with a margin of 2 dB and 3 spreads the line is -60 + 3 = -57. The one loud second hardly
    // moves it.
    for (float& second : seconds) second = std::abs(second - noise_db);
    return noise_db + std::max(faint.above_db, faint.spreads * median_of(seconds));
}

}  // namespace

void LiveLevels::restart(double hop_secs) {
    m_hop_secs = hop_secs;
    // At least one window: with a block of zero windows the loop in `add_blocks` would never end.
    m_block = std::max<std::size_t>(windows_for_secs(1.0, hop_secs), 1);
    m_levels.clear();
    m_sorted.clear();
    m_block_median.clear();
    m_block_lowest.clear();
    // The cache is keyed by window numbers alone, which would stand for other levels in the next
    // recording.
    m_medians.clear();
}

// Returns true when `levels` extends what was already held, false when the statistics were started
// afresh. Either way they describe exactly `levels` afterwards.
bool LiveLevels::follow(std::span<const float> levels, double hop_secs) {
    // Compared by bits and not by value: a NaN level is unequal to itself, so a comparison by
    // value would restart on every snapshot that holds one.
    const bool continues =
        std::bit_cast<std::uint64_t>(hop_secs) == std::bit_cast<std::uint64_t>(m_hop_secs) &&
        levels.size() >= m_levels.size() &&
        (m_levels.empty() ||
         std::memcmp(levels.data(), m_levels.data(), m_levels.size() * sizeof(float)) == 0);
    if (!continues) restart(hop_secs);

    const std::size_t seen = m_levels.size();
    if (levels.size() == seen) return continues;
    m_levels.insert(m_levels.end(), levels.begin() + static_cast<std::ptrdiff_t>(seen),
                    levels.end());
    // Where the sorted old part ends and the new part begins. Only the new part is sorted, then
    // both are merged in one pass: -60, -40 with new -50, -70 becomes -60, -40 | -70, -50 and then
    // -70, -60, -50, -40. The merge must use the same order as the sort.
    const auto added = static_cast<std::ptrdiff_t>(m_sorted.size());
    m_sorted.insert(m_sorted.end(), levels.begin() + static_cast<std::ptrdiff_t>(seen),
                    levels.end());
    sort_total(std::span(m_sorted).subspan(static_cast<std::size_t>(added)));
    std::inplace_merge(m_sorted.begin(), m_sorted.begin() + added, m_sorted.end(),
                       [](float a, float b) { return total_less(a, b); });
    add_blocks();
    return continues;
}

// Adds the blocks that have become whole, going on from the last one stored. With 100 windows in a
// block, 250 levels give two blocks and leave 50 windows waiting; at 320 levels the third block,
// windows 200 to 299, is added. A stored block never changes, as its windows don't.
void LiveLevels::add_blocks() {
    const std::span<const float> levels(m_levels);
    for (std::size_t start = m_block_median.size() * m_block; m_block <= levels.size() - start;
         start += m_block) {
        const auto block = levels.subspan(start, m_block);
        m_block_median.push_back(median_of(block));
        float lowest = std::numeric_limits<float>::infinity();
        for (const float level : block) {
            // `std::min` would pass over a NaN, as every comparison with it is false, so it is
            // stored as the block's lowest outright.
            if (std::isnan(level)) {
                lowest = level;
                break;
            }
            lowest = std::min(lowest, level);
        }
        m_block_lowest.push_back(lowest);
    }
}

float LiveLevels::quietest_second() const {
    float quietest = std::numeric_limits<float>::infinity();
    for (const float median : m_block_median) {
        if (total_less(median, quietest)) quietest = median;
    }
    // The windows after the last whole block count as a second of their own, so a recording
    // shorter than one block has an answer too. Without any window the result stays infinity.
    const std::size_t whole = m_block_median.size() * m_block;
    if (whole < m_levels.size()) {
        const float median = median_of(std::span(m_levels).subspan(whole));
        if (total_less(median, quietest)) quietest = median;
    }
    return quietest;
}

// The half-open range of whole blocks that lie entirely between the two times: the start is
// rounded up, the end down. With one-second blocks, 2.3 to 6.8 gives {3, 6}, that is blocks 3, 4
// and 5.
std::pair<std::size_t, std::size_t> LiveLevels::blocks_within(double start_secs,
                                                              double end_secs) const {
    const double block_secs = static_cast<double>(m_block) * m_hop_secs;
    // Written as negations so that NaN times also give an empty range.
    if (!(block_secs > 0.0) || !(end_secs > start_secs)) return {0, 0};
    const std::size_t first =
        std::min(saturate_cast<std::size_t>(std::ceil(std::max(start_secs, 0.0) / block_secs)),
                 m_block_median.size());
    const std::size_t last = std::min(saturate_cast<std::size_t>(std::floor(end_secs / block_secs)),
                                      m_block_median.size());
    // From 2.3 to 2.8 the start rounds to 3 and the end to 2. Raising the end to the start keeps
    // `last - first` from wrapping in the callers.
    return {first, std::max(first, last)};
}

// Infinity when no whole block fits in the range; the unfinished second is not looked at.
float LiveLevels::quietest_second_within(double start_secs, double end_secs) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    float quietest = std::numeric_limits<float>::infinity();
    for (std::size_t i = first; i < last; ++i) {
        if (total_less(m_block_median[i], quietest)) quietest = m_block_median[i];
    }
    return quietest;
}

// Searches backwards and gives the end of the block it finds, not its start: a hit in block 4 of
// one-second blocks is 5.0.
std::optional<double> LiveLevels::last_second_above(double start_secs, double end_secs,
                                                    float level_db) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    for (std::size_t i = last; i-- > first;) {
        if (m_block_median[i] >= level_db) {
            return static_cast<double>((i + 1) * m_block) * m_hop_secs;
        }
    }
    return std::nullopt;
}

std::optional<double> LiveLevels::last_second_near(double start_secs, double end_secs,
                                                   float level_db, float within_db,
                                                   double min_run_secs) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const double block_secs = static_cast<double>(m_block) * m_hop_secs;
    if (!(block_secs > 0.0)) return std::nullopt;
    // The tolerance keeps a quotient such as 3.0000000001 from being rounded up to a fourth block.
    const auto run_blocks = std::max<std::size_t>(
        saturate_cast<std::size_t>(std::ceil(min_run_secs / block_secs - kBlockEdgeTolerance)), 1);
    std::size_t run = 0;
    std::optional<std::size_t> run_end;
    for (std::size_t i = last; i-- > first;) {
        if (std::abs(m_block_median[i] - level_db) > within_db) {
            run = 0;
            continue;
        }
        // Going backwards, the first block of a run is its latest, so its end is the answer once
        // the run is long enough. With one-second blocks, a run of 3 and blocks 2 to 5 and 8 near
        // the level, block 7 ends the run begun at 8, and blocks 5, 4, 3 give 6.0.
        if (run++ == 0) run_end = i + 1;
        if (run >= run_blocks) return static_cast<double>(*run_end * m_block) * m_hop_secs;
    }
    return std::nullopt;
}

// The window that holds a time, capped at the number of windows seen. 0.3 / 0.1 comes out just
// below 3 in floating point and would fall into window 2 without the tolerance. The hop must be
// above zero, which the callers check first.
std::size_t LiveLevels::window_at(double secs) const {
    return std::min(saturate_cast<std::size_t>(
                        std::floor(std::max(secs, 0.0) / m_hop_secs + kWindowEdgeTolerance)),
                    m_levels.size());
}

float LiveLevels::spread_between(double start_secs, double end_secs) const {
    if (!(m_hop_secs > 0.0)) return std::numeric_limits<float>::quiet_NaN();
    const std::size_t from = window_at(start_secs);
    const std::size_t to = window_at(end_secs);
    if (from >= to) return std::numeric_limits<float>::quiet_NaN();
    // A copy of the range is sorted, since `m_sorted` no longer knows which time a level came
    // from.
    std::vector<float> sorted(m_levels.begin() + static_cast<std::ptrdiff_t>(from),
                              m_levels.begin() + static_cast<std::ptrdiff_t>(to));
    sort_total(sorted);
    // For -62, -61, -60, -58, -50 this is -58 - -61 = 3 dB; the single loud window has no effect.
    return sorted_at(sorted, kUpperQuartile) - sorted_at(sorted, kLowerQuartile);
}

// Gives the start of the first window that strays from the level by more than `within_db`. When
// none does, or the range holds no window seen, the answer is `end_secs` itself.
double LiveLevels::level_holds_until(double start_secs, double end_secs, float level_db,
                                     float within_db) const {
    if (!(m_hop_secs > 0.0) || !(end_secs > start_secs)) return end_secs;
    std::size_t at = window_at(start_secs);
    const std::size_t to = window_at(end_secs);
    while (at < to && std::abs(m_levels[at] - level_db) <= within_db) ++at;
    return at < to ? static_cast<double>(at) * m_hop_secs : end_secs;
}

float LiveLevels::quietest_stretch_within(double start_secs, double end_secs, double chunk_secs,
                                          double step_secs) {
    const std::size_t count = m_levels.size();
    float quietest = std::numeric_limits<float>::infinity();
    if (!(m_hop_secs > 0.0) || !(end_secs > start_secs)) return quietest;
    const std::size_t from = std::min(
        saturate_cast<std::size_t>(std::ceil(std::max(start_secs, 0.0) / m_hop_secs)), count);
    const std::size_t to =
        std::min(saturate_cast<std::size_t>(std::floor(end_secs / m_hop_secs)), count);
    const std::size_t chunk = std::max<std::size_t>(windows_for_secs(chunk_secs, m_hop_secs), 1);
    const std::size_t step = std::max<std::size_t>(windows_for_secs(step_secs, m_hop_secs), 1);
    // Stretches overlap when the step is shorter than the chunk, and one that would pass the end
    // is left out: 10 windows with chunk 4 and step 2 are measured at 0, 2, 4 and 6. Infinity
    // remains when none fits.
    for (std::size_t at = from; at + chunk <= to; at += step) {
        const float level = median(at, at + chunk);
        if (total_less(level, quietest)) quietest = level;
    }
    return quietest;
}

std::optional<double> LiveLevels::last_faint_sound(double start_secs, double end_secs,
                                                   const FaintSound& faint) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const std::size_t reference = std::max<std::size_t>(faint.reference_secs, 1);
    const std::size_t run = std::max<std::size_t>(faint.run_secs, 1);
    // Also keeps the subtraction that starts the search below from wrapping.
    if (last - first < reference + run) return std::nullopt;
    const std::span<const float> medians = std::span(m_block_median).subspan(first, last - first);
    const std::span<const float> reference_seconds = medians.first(reference);
    const float line = faint_line({reference_seconds.begin(), reference_seconds.end()}, faint);
    // The runs never reach back into the reference seconds that set the line. With 20 blocks, a
    // reference of 10 and a run of 3, they start at 17 down to 10; a hit at 14 ends the sound at
    // block edge 17.
    for (std::size_t at = medians.size() - run + 1; at-- > reference;) {
        if (median_of(medians.subspan(at, run)) >= line) {
            return static_cast<double>((first + at + run) * m_block) * m_hop_secs;
        }
    }
    return std::nullopt;
}

std::optional<double> LiveLevels::last_faint_second(double start_secs, double end_secs,
                                                    double from_secs, float level_db,
                                                    const FaintSound& faint) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const std::size_t reference = std::max<std::size_t>(faint.reference_secs, 1);
    if (last - first < reference) return std::nullopt;
    const auto reference_seconds = std::span(m_block_median).subspan(first, reference);
    // The noise line may raise the asked level but never lower it.
    const float line =
        std::max(level_db, faint_line({reference_seconds.begin(), reference_seconds.end()}, faint));
    const std::size_t from = std::max(blocks_within(from_secs, end_secs).first, first + reference);
    // The newest second, judged before its block is whole.
    const double seen_secs = static_cast<double>(m_levels.size()) * m_hop_secs;
    // The last block's worth of windows, wherever the block edges fall: of 1050 windows with 100
    // to a block, windows 950 to 1049. It is tried first because its end is later than that of any
    // whole block, and only if the range reaches the last window seen, give or take half a hop.
    const std::size_t newest = m_levels.size() - std::min(m_block, m_levels.size());
    if (newest >= from * m_block && end_secs + m_hop_secs / 2.0 >= seen_secs &&
        median_of(std::span(m_levels).subspan(newest)) >= line)
        return seen_secs;
    for (std::size_t i = last; i-- > from;) {
        if (m_block_median[i] >= line) return static_cast<double>((i + 1) * m_block) * m_hop_secs;
    }
    return std::nullopt;
}

// Finds how long the range's opening blocks stay above the noise line without a break. The line
// comes from the same range, so it marks the noise only while the faint tail is the smaller part
// of the blocks counted.
std::optional<double> LiveLevels::faint_tail_end(double start_secs, double end_secs,
                                                 float in_groove_db,
                                                 const FaintSound& faint) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const std::span<const float> medians = std::span(m_block_median).subspan(first, last - first);
    std::vector<float> noise;
    noise.reserve(medians.size());
    for (const float median : medians) {
        // Blocks quieter than `in_groove_db` are kept out, as they would pull the noise line down.
        if (median >= in_groove_db) noise.push_back(median);
    }
    if (noise.size() < std::max<std::size_t>(faint.reference_secs, 1)) return std::nullopt;
    const float line = faint_line(std::move(noise), faint);
    std::size_t end = 0;
    while (end < medians.size() && medians[end] >= line) ++end;
    if (end == 0) return std::nullopt;
    return static_cast<double>((first + end) * m_block) * m_hop_secs;
}

std::optional<double> LiveLevels::last_run_end_above(double start_secs, double end_secs,
                                                     float level_db, std::size_t run_secs) const {
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const std::size_t run = std::max<std::size_t>(run_secs, 1);
    if (last - first < run) return std::nullopt;
    const std::span<const float> medians = std::span(m_block_median).subspan(first, last - first);
    // A median lets a run count despite a short dip. With level -50, a run of 3 and medians -60,
    // -48, -47, -60, -60, the run at 2 fails and the run at 1 passes with -48; its end then steps
    // back from 4 to 3, past the quiet block.
    for (std::size_t at = medians.size() - run + 1; at-- > 0;) {
        if (!(median_of(medians.subspan(at, run)) >= level_db)) continue;
        // The run's median reaches the level, so some block of it does: the sound ends with the
        // last such block, not with the run's quieter seconds after it.
        std::size_t end = at + run;
        while (!(medians[end - 1] >= level_db)) --end;
        return static_cast<double>((first + end) * m_block) * m_hop_secs;
    }
    return std::nullopt;
}

// Lists the stretches between blocks that reach the level. With one-second blocks, 0.5 to 6 and
// loud blocks 2 and 3, these are 0.5 to 2 and 4 to 6; neighbouring loud blocks leave no empty span
// between them. Parts of a block at either end of the range count as quiet.
std::vector<TimeSpan> LiveLevels::quiet_within(double start_secs, double end_secs, float level_db,
                                               double unfinished_secs) const {
    std::vector<TimeSpan> quiet;
    if (!(end_secs > start_secs)) return quiet;
    const auto [first, last] = blocks_within(start_secs, end_secs);
    const double block_secs = static_cast<double>(m_block) * m_hop_secs;
    double from = start_secs;
    for (std::size_t i = first; i < last; ++i) {
        if (!(m_block_median[i] >= level_db)) continue;
        const double block_start = static_cast<double>(i) * block_secs;
        if (block_start > from) quiet.push_back({from, block_start});
        from = block_start + block_secs;
    }
    // When the unfinished second is already loud, the last quiet span must stop where that second
    // begins.
    if (unfinished_reaches(start_secs, end_secs, level_db, unfinished_secs)) {
        const double unfinished_start = static_cast<double>(m_block_median.size()) * block_secs;
        if (unfinished_start > from) quiet.push_back({from, unfinished_start});
        return quiet;
    }
    if (end_secs > from) quiet.push_back({from, end_secs});
    return quiet;
}

bool LiveLevels::unfinished_reaches(double start_secs, double end_secs, float level_db,
                                    double unfinished_secs) const {
    const std::size_t whole = m_block_median.size() * m_block;
    // At least one window, so that the median below is never taken of nothing.
    const std::size_t least =
        std::max<std::size_t>(windows_for_secs(unfinished_secs, m_hop_secs), 1);
    if (m_levels.size() - whole < least) return false;
    // The range must hold the unfinished second whole, up to the last window seen.
    const double seen_secs = static_cast<double>(m_levels.size()) * m_hop_secs;
    if (static_cast<double>(whole) * m_hop_secs < start_secs ||
        end_secs + m_hop_secs / 2.0 < seen_secs)
        return false;
    return median_of(std::span(m_levels).subspan(whole)) >= level_db;
}

LevelStats LiveLevels::stats() const {
    if (m_levels.empty()) {
        Envelope empty;
        empty.hop_secs = m_hop_secs;
        return reference_stats(empty);
    }

    // The music level, by the rule loaded files are measured with.
    const float music_from = music_level_from(quietest_second());
    // The list is sorted, so a binary search finds where the music begins: for -70, -60, -30, -20
    // and a limit of -40 it is index 2, leaving 2 music windows.
    const auto first_music = std::partition_point(m_sorted.begin(), m_sorted.end(),
                                                  [&](float level) { return level < music_from; });
    const auto music_count = static_cast<std::size_t>(m_sorted.end() - first_music);
    const float reference = m_sorted[music_reference_rank(m_sorted.size(), music_count, m_block)];

    // The noise floor: the quietest whole second that does not dip into a dropout.
    bool found = false;
    float floor_db = 0.0F;
    for (std::size_t i = 0; i < m_block_median.size(); ++i) {
        if (!may_set_floor(m_block_median[i], m_block_lowest[i], reference)) continue;
        if (!found || m_block_median[i] < floor_db) floor_db = m_block_median[i];
        found = true;
    }
    // No whole block qualified, as in a recording shorter than one block, so the floor is read
    // from the sorted windows by rank.
    if (!found) floor_db = m_sorted[low_floor_rank(m_sorted.size())];
    return {floor_db, reference, silence_threshold(floor_db, reference)};
}

float LiveLevels::level_between(double start_secs, double end_secs) {
    const std::size_t window_count = m_levels.size();
    const auto window_at = [&](double secs) {
        return std::min(saturate_cast<std::size_t>(std::floor(secs / m_hop_secs)), window_count);
    };
    const std::size_t from = window_at(start_secs);
    const std::size_t to = window_at(end_secs);
    // The lowest float makes an empty range compare as quieter than or equal to any finite level.
    if (from >= to) return std::numeric_limits<float>::lowest();
    return median(from, to);
}

float LiveLevels::median(std::size_t from, std::size_t to) {
    SONDREL_ASSERT(from < to && to <= m_levels.size(), "a median of windows seen");
    // The start fills the upper 32 bits and the end the lower, so keys are distinct while window
    // numbers stay below 2^32. Entries outlive new snapshots because windows already seen keep
    // their levels.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(from) << 32) ^ static_cast<std::uint64_t>(to);
    if (const auto known = m_medians.find(key); known != m_medians.end()) return known->second;
    const float median = median_of(std::span(m_levels).subspan(from, to - from));
    m_medians.emplace(key, median);
    return median;
}

// The medians come from the followed levels and the times from `envelope`, so both must number
// their windows alike, and `to` must not pass the windows followed.
std::vector<SoundSpan> LiveLevels::sound_spans(const Envelope& envelope, const LevelStats& stats,
                                               const std::vector<bool>& silent, std::size_t to,
                                               std::size_t chunk) {
    SONDREL_ASSERT(chunk != 0, "chunk size must be non-zero");
    const auto secs = [&](std::size_t window) {
        // The end of the last window can lie past the recording's end, so times are capped at the
        // duration.
        return std::min(static_cast<double>(window) * envelope.hop_secs, envelope.duration_secs);
    };
    std::vector<SoundSpan> spans;
    for (const WindowRun& run : trim_scan(envelope.hop_secs, silent, 0, to)) {
        // Not faint, or faint with a second of music level in it.
        bool loud = median(run.start, run.end) >= stats.reference_db - kFaintBelowMusicDb;
        // The run is cut into chunks, the last possibly shorter: 100 to 350 in chunks of 100 gives
        // 100-200, 200-300 and 300-350. One chunk that reaches the level is enough, and the search
        // stops there.
        for (std::size_t c = run.start; c < run.end && !loud; c += chunk) {
            loud =
                median(c, std::min(c + chunk, run.end)) >= stats.reference_db - kQuietBelowMusicDb;
        }
        spans.push_back({secs(run.start), secs(run.end), loud});
    }
    return spans;
}

}  // namespace sondrel
