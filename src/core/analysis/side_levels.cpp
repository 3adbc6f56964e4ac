#include "core/analysis/side_levels.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/split/gap_levels.hpp"
#include "core/split/music_end.hpp"
#include "core/split/tuning.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// A side's levels without the digital silence a recorder may have written into the flip's gap at
// either end: it is no groove noise of the side, and on a side of mostly quiet music it would
// otherwise pass for its floor, leaving the side's run-out and its gaps far above it. Nor without
// the groove beyond a flip's silence, the run-out of the side before or the lead-in of the next:
// where that groove is quieter than the side's own, it would pass for the floor as well. Digital
// silence lies further below the recording's music than groove noise ever does; a flip's lasts
// seconds, and the groove beyond it stays mostly below the recording's silence threshold.
Envelope without_recorders_silence(const Envelope& side, const LevelStats& recording) {
    const float lowest = recording.reference_db - kBelowGrooveNoiseDb;
    const std::vector<float>& levels = side.levels;
    auto groove = [lowest](float level) { return level >= lowest; };
    auto first = std::find_if(levels.begin(), levels.end(), groove);
    auto last = std::find_if(levels.rbegin(), levels.rend(), groove).base();
    if (first >= last) return side;
    const auto flip_windows =
        static_cast<std::ptrdiff_t>(std::ceil(kFlipSilenceSecs / side.hop_secs));
    // Walking from `from` towards `to` (either way): where the levels resume after the first
    // flip's silence when only groove lies before that silence; `from` otherwise.
    auto past_flip = [&](auto from, auto to) {
        for (auto at = from; at < to;) {
            const auto silence = std::find_if_not(at, to, groove);
            const auto sound = std::find_if(silence, to, groove);
            if (sound - silence >= flip_windows) {
                const std::vector<float> before(from, silence);
                return median_of(before) < recording.threshold_db ? sound : from;
            }
            at = sound;
        }
        return from;
    };
    first = past_flip(first, last);
    last = past_flip(std::make_reverse_iterator(last), std::make_reverse_iterator(first)).base();
    Envelope kept;
    kept.levels.assign(first, last);
    kept.hop_secs = side.hop_secs;
    kept.peak = side.peak;
    kept.duration_secs = static_cast<double>(kept.levels.size()) * side.hop_secs;
    return kept;
}

}  // namespace

SideLevels::SideLevels(const FileAnalysis& analysis, double start_secs, double end_secs,
                       bool shares_recording)
    : m_analysis(analysis) {
    if (!shares_recording) return;
    const Envelope& envelope = analysis.envelope;
    const std::size_t count = envelope.levels.size();
    const std::size_t from =
        std::min(saturate_cast<std::size_t>(std::floor(start_secs / envelope.hop_secs)), count);
    const std::size_t to = std::max(
        from, std::min(saturate_cast<std::size_t>(std::ceil(end_secs / envelope.hop_secs)), count));
    Own side;
    side.envelope.levels.assign(envelope.levels.begin() + static_cast<std::ptrdiff_t>(from),
                                envelope.levels.begin() + static_cast<std::ptrdiff_t>(to));
    side.envelope.hop_secs = envelope.hop_secs;
    side.envelope.peak = envelope.peak;
    side.offset_secs = static_cast<double>(from) * envelope.hop_secs;
    side.first_window = from;
    side.envelope.duration_secs = std::min(envelope.duration_secs - side.offset_secs,
                                           static_cast<double>(to - from) * envelope.hop_secs);
    // The side's ends are judged with the statistics its gaps are sought with.
    const Envelope groove = without_recorders_silence(side.envelope, analysis.stats);
    side.stats = gap_stats(groove, median_stats(groove));
    side.silent = silence_mask(side.envelope, side.stats);
    m_own = std::move(side);
}

std::optional<TrimResult> SideLevels::trim(double start_secs, double end_secs) const {
    auto trimmed =
        trim_side(envelope(), stats(), silent(), on_levels(start_secs), on_levels(end_secs));
    if (!trimmed) return trimmed;
    trimmed->start_secs = in_recording(trimmed->start_secs);
    trimmed->end_secs = in_recording(trimmed->end_secs);
    for (std::optional<TimeSpan>* left : {&trimmed->left_out, &trimmed->left_out_before}) {
        if (*left) {
            (*left)->start_secs = in_recording((*left)->start_secs);
            (*left)->end_secs = in_recording((*left)->end_secs);
        }
    }
    return trimmed;
}

double SideLevels::end_with_band_tail(double end_secs, double limit_secs) const {
    const Envelope& levels = envelope();
    const std::size_t count = levels.levels.size();
    auto window_of = [&](double recording_secs) {
        return std::min(
            saturate_cast<std::size_t>(std::round(on_levels(recording_secs) / levels.hop_secs)),
            count);
    };
    const std::size_t end = window_of(end_secs);
    const std::size_t tail = band_tail_end({&m_analysis.run_out_band, first_window()}, end,
                                           window_of(limit_secs), levels.hop_secs);
    if (tail == end) return end_secs;
    return in_recording(
        std::min(static_cast<double>(tail) * levels.hop_secs, levels.duration_secs));
}

}  // namespace sondrel
