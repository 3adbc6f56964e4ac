#pragma once
// The level statistics of a recording that keeps growing, kept up to date from snapshot to snapshot
// of its envelope: the finished part is never measured twice, so an hour into a recording a refresh
// costs about as much as the audio added since the last one. The figures equal those computed
// afresh over the whole snapshot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"
#include "core/split/trim.hpp"

namespace sondrel {

// How faint sound is told from the steady noise it sits in: over whole one-second blocks, the
// first `reference_secs` of a quiet stretch give the noise's level (the median of their medians)
// and its spread (the median distance of their medians from that level); sound is a later run of
// `run_secs` blocks whose level (the median of their medians) lies above the noise's level by
// `above_db`, or by `spreads` times the spread when that is more.
struct FaintSound {
    std::size_t reference_secs = 1;
    std::size_t run_secs = 1;
    float above_db = 0.0f;
    float spreads = 0.0f;
};

class LiveLevels {
public:
    // Takes in what `envelope` adds to the snapshots seen before; a snapshot that does not continue
    // them (another recording, or a shorter one) starts everything afresh. False when it did.
    bool follow(std::span<const float> levels, double hop_secs);
    bool follow(const Envelope& envelope) { return follow(envelope.levels, envelope.hop_secs); }

    // No level has been seen.
    bool empty() const { return m_levels.empty(); }
    // reference_stats of the last snapshot followed.
    LevelStats stats() const;
    // The smallest median level of the snapshot's consecutive one-second chunks (the last may be
    // shorter); +infinity for an empty snapshot.
    float quietest_second() const;
    // The smallest median of the whole one-second blocks lying inside [start, end) seconds;
    // +infinity when none does.
    float quietest_second_within(double start_secs, double end_secs) const;
    // The end of the last whole one-second block inside [start, end) seconds whose median is at
    // least `level_db`; none when no block is.
    std::optional<double> last_second_above(double start_secs, double end_secs,
                                            float level_db) const;
    // The end of the last whole one-second block inside [start, end) seconds whose median lies
    // within `within_db` of `level_db` and ends a run of such blocks lasting `min_run_secs` or
    // more; none when no block does.
    std::optional<double> last_second_near(double start_secs, double end_secs, float level_db,
                                           float within_db, double min_run_secs = 0.0) const;
    // How far apart the levels of windows [floor(start / hop), floor(end / hop)) lie: the distance
    // between their lower and upper quartiles, which a click or two leaves as it is. NaN when the
    // range holds no window.
    float spread_between(double start_secs, double end_secs) const;
    // Where the windows from `start` seconds on stop lying within `within_db` of `level_db`: the
    // start of the first window before `end` that does not, else `end`.
    double level_holds_until(double start_secs, double end_secs, float level_db,
                             float within_db) const;
    // The smallest median of the stretches of `chunk_secs` (one every `step_secs`) lying inside
    // [start, end) seconds; +infinity when none fits.
    float quietest_stretch_within(double start_secs, double end_secs, double chunk_secs,
                                  double step_secs);
    // The end of the last run of faint sound (see FaintSound) in [start, end) seconds, its noise
    // measured at the start; none when no run is, or the stretch is too short to tell.
    std::optional<double> last_faint_sound(double start_secs, double end_secs,
                                           const FaintSound& faint) const;
    // The end of the last whole one-second block inside [from, end) seconds whose median, on its
    // own, reaches `level_db` and lies above the noise measured at `start` as last_faint_sound
    // judges a run (the blocks measuring the noise are not judged); none when no block does, or
    // [start, end) is too short to measure the noise. The last second of levels seen, wherever the
    // blocks fall, is judged first when the range holds it whole: its end is then the last seen.
    std::optional<double> last_faint_second(double start_secs, double end_secs, double from_secs,
                                            float level_db, const FaintSound& faint) const;
    // Where the faint tail of sound ending at `start` seconds dies into the noise after it: the end
    // of the run of whole one-second blocks from the first inside [start, end) seconds whose
    // medians lie above that noise as FaintSound judges it, the noise measured over every block
    // inside the range at `in_groove_db` or more (those of a lifted needle lie under it). None
    // when no block does, or fewer than `reference_secs` blocks measure the noise.
    std::optional<double> faint_tail_end(double start_secs, double end_secs, float in_groove_db,
                                         const FaintSound& faint) const;
    // The end of the last whole one-second block inside [start, end) seconds whose median reaches
    // `level_db` and that lies in a run of `run_secs` blocks whose median (of their medians)
    // reaches it too; none when no run does.
    std::optional<double> last_run_end_above(double start_secs, double end_secs, float level_db,
                                             std::size_t run_secs) const;
    // The stretches of [start, end) seconds in which no whole one-second block has a median of
    // `level_db` or more, in time order: each runs from `start` or the end of such a block to the
    // start of the next one or `end`. The windows after the last whole block, once they hold
    // `unfinished_secs` (and the range holds them all), are judged as one more block.
    std::vector<TimeSpan> quiet_within(double start_secs, double end_secs, float level_db,
                                       double unfinished_secs) const;
    // level_between of the last snapshot followed.
    float level_between(double start_secs, double end_secs);
    // The median level of windows [from, to) of the last snapshot followed (a non-empty range
    // inside it). Medians of ranges seen before are remembered: those windows never change.
    float median(std::size_t from, std::size_t to);
    // sound_spans of the last snapshot followed over windows [0, to), its medians remembered.
    std::vector<SoundSpan> sound_spans(const Envelope& envelope, const LevelStats& stats,
                                       const std::vector<bool>& silent, std::size_t to,
                                       std::size_t chunk);

private:
    // The whole one-second blocks lying inside [start, end) seconds, as block indices [first,
    // last).
    std::pair<std::size_t, std::size_t> blocks_within(double start_secs, double end_secs) const;
    // Whether the windows after the last whole block reach `level_db` as quiet_within judges them.
    bool unfinished_reaches(double start_secs, double end_secs, float level_db,
                            double unfinished_secs) const;
    // The window at `secs`: the one it starts, for a time on a window's edge whatever the
    // rounding; at most the number of windows.
    std::size_t window_at(double secs) const;
    void restart(double hop_secs);
    void add_blocks();

    double m_hop_secs = 0.0;
    std::size_t m_block = 1;
    std::vector<float> m_levels;  // every level seen, in time order
    std::vector<float> m_sorted;  // the same in the total order of floats
    // Median and whether every level reaches a given floor, for each whole one-second block.
    std::vector<float> m_block_median;
    std::vector<float> m_block_lowest;  // the smallest level; NaN when the block holds a NaN
    std::unordered_map<std::uint64_t, float> m_medians;  // level_between by window range
};

}  // namespace sondrel
