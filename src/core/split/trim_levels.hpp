#pragma once
// A side's levels as the trimming reads them: medians of ranges, the window counts of its
// durations, and the groove noise and the music's edges that every trimming step measures against.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/level_stats.hpp"
#include "core/split/notes.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/trim.hpp"
#include "core/split/tuning.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

// Medians of level ranges through one reused buffer; the lead-in search takes thousands of them.
// Every range is limited to the envelope, and an empty range has no median. A median only compared
// with a level is found by counting.
class LevelMedians {
public:
    explicit LevelMedians(const std::vector<float>& levels) : m_levels(levels) {}

    std::optional<float> of(std::size_t from, std::size_t to) {
        const auto range = limited(from, to);
        if (range.empty()) return std::nullopt;
        return m_ranks.median(range);
    }

    // Median of |level[i + 1] - level[i]| over windows [from, to); none for fewer than two windows.
    std::optional<float> of_steps(std::size_t from, std::size_t to) {
        to = std::min(to, m_levels.size());
        if (from >= to || to - from < 2) return std::nullopt;
        m_steps.clear();
        for (std::size_t i = from; i + 1 < to; ++i) {
            m_steps.push_back(std::abs(m_levels[i + 1] - m_levels[i]));
        }
        return m_ranks.median(m_steps);
    }

    // True when the range has a median of at least `level`.
    bool reaches(std::size_t from, std::size_t to, float level) {
        const auto range = limited(from, to);
        return !range.empty() && median_at_least(range, level);
    }

    // True when the range has a median below `level`.
    bool below(std::size_t from, std::size_t to, float level) {
        const auto range = limited(from, to);
        return !range.empty() && median_below(range, level);
    }

private:
    std::span<const float> limited(std::size_t from, std::size_t to) const {
        to = std::min(to, m_levels.size());
        if (from >= to) return {};
        return std::span(m_levels).subspan(from, to - from);
    }

    const std::vector<float>& m_levels;
    RankSelector m_ranks;
    std::vector<float> m_steps;
};

// Window counts of the durations the trimming steps use: a decay's step, the shortest note, a loud
// onset's fall, a short pause, the block of levels a median is judged on, a long pause, a short
// run, the span the groove's noise is judged over, the longest lead-in.
struct TrimWindows {
    explicit TrimWindows(double hop_secs)
        : decay_step(windows_for_secs(kDecayStepSecs, hop_secs)),
          shortest_note(windows_for_secs(kNoteSecs, hop_secs)),
          onset_fall(windows_for_secs(kOnsetFallSecs, hop_secs)),
          short_pause(windows_for_secs(kBridgedPauseSecs, hop_secs)),
          block(windows_for_secs(kLevelBlockSecs, hop_secs)),
          long_pause(windows_for_secs(kLongPauseSecs, hop_secs)),
          short_run(windows_for_secs(kShortRunSecs, hop_secs)),
          groove_span(windows_for_secs(kGrooveSpanSecs, hop_secs)),
          longest_lead_in(windows_for_secs(kLongestLeadInStretchSecs, hop_secs)),
          hop(hop_secs) {}

    std::size_t decay_step, shortest_note, onset_fall, short_pause, block, long_pause, short_run,
        groove_span, longest_lead_in;
    double hop;
};

// The start of the music after a loud onset, and whether the onset may have been a click.
struct OpeningOnset {
    std::size_t start = 0;
    bool doubtful = false;
};

// One side's levels and statistics, with the buffers its medians reuse.
struct TrimLevels {
    TrimLevels(const Envelope& envelope, const LevelStats& stats)
        : levels(envelope.levels),
          windows(envelope.hop_secs),
          medians(envelope.levels),
          notes(envelope.levels, stats.floor_db, envelope.hop_secs),
          floor_db(stats.floor_db),
          reference_db(stats.reference_db) {}

    // Whether the run's median lies below `level`; runs are never empty.
    bool below(const WindowRun& run, float level);

    // Whether the run's median lies clearly above the groove noise; runs are never empty.
    bool clearly_above_noise(const WindowRun& run);

    // A stretch of sound in the mask that is a note, judged against the noise floor.
    bool is_note(const WindowRun& run) const;

    // Whether a tenth or more of windows [from, to) lies at digital silence, far below the groove.
    bool holds_digital_silence(std::size_t from, std::size_t to) const;

    // The level of the groove noise in windows [from, to): their median, but never below the noise
    // floor, so that digital silence between the sides of an album does not pass for it.
    float groove_noise(std::size_t from, std::size_t to);

    // The quietest median of the blocks of `block` windows in [from, to) that hold no digital
    // silence, such as the needle lifted or not yet dropped: they are no groove. None when no
    // block does.
    std::optional<float> quietest_groove(std::size_t from, std::size_t to, std::size_t block);

    // The level of the run-out groove's noise after `end`, when a fade-out may lie at its start:
    // the quietest median of its first blocks of seconds, so that the fade does not raise it.
    // Blocks of digital silence, such as the needle lifted to turn the record, are no groove.
    // Never below the noise floor.
    float run_out_noise(std::size_t end, std::size_t to);

    // The loudest second of the five before `end`, none of them before `start`.
    float loudest_second_before(std::size_t end, std::size_t start);

    // Where the sound after `end` that `search` finds ends, judged against the run-out groove's
    // noise over the 10 s after `end`; `end` when nothing follows it.
    std::size_t faint_sound_end(std::size_t end, std::size_t to, EdgeSearch search);

    // Take in the fade-in that the silence mask counted as silent.
    std::size_t widen_start(std::size_t start, std::size_t from) const;

    // Take in the decay, in steps no longer than 50 ms.
    std::size_t widen_end(std::size_t end, std::size_t to) const;

    const std::vector<float>& levels;
    TrimWindows windows;
    LevelMedians medians;
    NoteFinder notes;
    RankSelector ranks;
    float floor_db;
    float reference_db;
};

}  // namespace sondrel
