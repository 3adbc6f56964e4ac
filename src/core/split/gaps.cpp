#include "core/split/gaps.hpp"

#include <algorithm>

#include "core/split/gap_search.hpp"
#include "core/split/gap_windows.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {

std::vector<Gap> find_gaps(const Envelope& envelope, const LevelStats& stats,
                           const std::vector<bool>& mask, BandView band) {
    return GapSearch(envelope, stats, mask).gaps(band);
}

std::vector<WindowSpan> gap_end_spans(const Envelope& envelope, std::span<const Gap> gaps) {
    const double hop = envelope.hop_secs;
    const std::size_t n = envelope.levels.size();
    const std::size_t noise_span = windows_for_secs(kBandNoiseSecs, hop);
    const std::size_t past_end = windows_for_secs(kBandPastEndSecs, hop);
    const std::size_t swell_gap = windows_for_secs(kSwellGapSecs, hop);
    const std::size_t swell_band = windows_for_secs(kSwellBandSecs, hop);
    const std::size_t fade_band = windows_for_secs(kFadeBandSecs, hop);
    std::vector<WindowSpan> spans;
    spans.reserve(gaps.size());
    for (const Gap& gap : gaps) {
        const std::size_t start = std::min(windows_for_secs(gap.start, hop), n);
        const std::size_t end = std::min(windows_for_secs(gap.end, hop), n);
        if (end <= start) continue;
        // A slow fade-in may climb out of the groove noise seconds before the plain levels hear
        // it over the rumble, and its first seconds are told by how far they stand over the
        // gap's quietest: a long gap's end is measured as far back as such a fade reaches. The
        // recording's lead-in and run-out part no tracks, and a swell is sought in less of them.
        std::size_t span = noise_span;
        if (end - start >= swell_gap) span = start > 0 && end < n ? fade_band : swell_band;
        const std::size_t from = std::max(start, end - std::min(end, span));
        spans.push_back({from, add_up_to(end, past_end, n)});
    }
    return spans;
}

}  // namespace sondrel
