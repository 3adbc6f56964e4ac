#pragma once
// The levels one side is judged on, and the clock between them and its recording: a side of a
// whole-album recording is measured on its own (its groove noise may lie well above the quietest
// side's, and then its run-out and the gaps between its tracks would pass for music); a side with
// a recording of its own is judged on the recording's levels.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/split/gaps.hpp"
#include "core/split/trim.hpp"

namespace sondrel {

class SideLevels {
public:
    // The levels of the side from `start_secs` to `end_secs` of `analysis`'s recording: its own
    // when it shares the recording with other sides.
    SideLevels(const FileAnalysis& analysis, double start_secs, double end_secs,
               bool shares_recording);

    const Envelope& envelope() const { return m_own ? m_own->envelope : m_analysis.envelope; }
    const LevelStats& stats() const { return m_own ? m_own->stats : m_analysis.stats; }
    const std::vector<bool>& silent() const { return m_own ? m_own->silent : m_analysis.silent; }
    bool own() const { return m_own.has_value(); }
    // The recording's window the levels' window 0 is.
    std::size_t first_window() const { return m_own ? m_own->first_window : 0; }
    // The recording's band levels, seen from the levels' window 0.
    BandView band() const { return {&m_analysis.band, first_window()}; }

    // Where the music ending at `end_secs` ends with its last notes heard above the rumble, no
    // later than `limit_secs`; both in the recording's seconds.
    double end_with_band_tail(double end_secs, double limit_secs) const;

    // The clock between the levels and the recording.
    double on_levels(double recording_secs) const { return recording_secs - offset(); }
    double in_recording(double levels_secs) const { return levels_secs + offset(); }

    // trim_side over [start_secs, end_secs] of the recording, in the recording's seconds.
    std::optional<TrimResult> trim(double start_secs, double end_secs) const;

private:
    struct Own {
        Envelope envelope;
        LevelStats stats;
        std::vector<bool> silent;
        std::size_t first_window = 0;
        double offset_secs = 0.0;  // where window 0 starts in the recording
    };
    double offset() const { return m_own ? m_own->offset_secs : 0.0; }

    const FileAnalysis& m_analysis;
    std::optional<Own> m_own;
};

}  // namespace sondrel
