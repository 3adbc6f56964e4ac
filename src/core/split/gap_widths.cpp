/*
 * Measures how wide the stereo sound is on either side of each long gap, as the power of the
 * channels' difference over that of their sum. Gaps shorter than `kWidthGapSecs` are passed over
 * by the same test in all three public functions, which must agree on it. `gap_side_spans` counts
 * windows from the envelope's own start, while the other two add `first_window` to count from the
 * recording's. `gap_width_reach` names the same windows that `add_stereo_widths` hands to
 * `width_between`.
 */
#include "core/split/gap_widths.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// The width of the windows [from, to) of the recording that were measured and hold sound
// (`silent` seen from window `first_window`): their difference's power over their sum's. None when
// they last less than `least` windows or hold no sound in the sum.
std::optional<float> width_between(const StereoWidths& widths, const std::vector<bool>& silent,
                                   std::size_t first_window, std::size_t from, std::size_t to,
                                   std::size_t least) {
    std::size_t heard = 0;
    double sum_power = 0.0;
    double difference_power = 0.0;
    for (const WidthStretch& stretch : widths.stretches) {
        const std::size_t end = stretch.first + stretch.sum_power.size();
        // Only the overlap of the stretch and [from, to) is read, so unmeasured windows count
        // neither as sound nor as silence.
        for (std::size_t w = std::max(from, stretch.first); w < std::min(to, end); ++w) {
            // This wraps around when `w` lies before `first_window`, so the test below must come
            // before `own` is used.
            const std::size_t own = w - first_window;
            if (w >= first_window && own < silent.size() && !silent[own]) {
                ++heard;
                // Powers are totalled before dividing, so loud windows weigh more than faint ones.
                sum_power += stretch.sum_power[w - stretch.first];
                difference_power += stretch.difference_power[w - stretch.first];
            }
        }
    }
    // `least` may round to 0 windows, hence the separate test for none heard.
    if (heard == 0 || heard < least || !(sum_power > 0.0)) return std::nullopt;
    // A difference of 1 against a sum of 100 gives -20 dB. Pure mono gives minus infinity, which
    // the lower bound replaces.
    return static_cast<float>(
        std::max(10.0 * std::log10(difference_power / sum_power), kNarrowestWidthDb));
}

}  // namespace

std::vector<WindowSpan> gap_side_spans(const Envelope& envelope, std::span<const Gap> gaps) {
    const double hop = envelope.hop_secs;
    const std::size_t n = envelope.levels.size();
    const std::size_t reach = windows_for_secs(kWidthContextSecs + kWidthMarginSecs, hop);
    const std::size_t margin = windows_for_secs(kWidthMarginSecs, hop);
    std::vector<WindowSpan> spans;
    for (const Gap& gap : gaps) {
        if (!(gap.end - gap.start >= kWidthGapSecs)) continue;
        const std::size_t start = std::min(windows_for_secs(gap.start, hop), n);
        const std::size_t end = std::min(windows_for_secs(gap.end, hop), n);
        // The margin on both sides keeps the full context covered if the gap's edge later shifts
        // by up to that much. Near the beginning the span stops at window 0: start 30 with reach
        // 50 gives 0, not a wrapped number.
        spans.push_back({start - std::min(start, reach), std::min(start + margin, n)});
        spans.push_back({end - std::min(end, margin), std::min(end + reach, n)});
    }
    return spans;
}

std::vector<WindowSpan> gap_width_reach(std::span<const Gap> gaps, double hop_secs,
                                        std::size_t first_window) {
    const std::size_t context = windows_for_secs(kWidthContextSecs, hop_secs);
    std::vector<WindowSpan> reach;
    for (const Gap& gap : gaps) {
        if (!(gap.end - gap.start >= kWidthGapSecs)) continue;
        const std::size_t start = first_window + windows_for_secs(gap.start, hop_secs);
        const std::size_t end = first_window + windows_for_secs(gap.end, hop_secs);
        reach.push_back({start - std::min(start, context), start});
        // The recording's length is not known here, so this span may run past its end.
        reach.push_back({end, end + context});
    }
    return reach;
}

void add_stereo_widths(std::span<Gap> gaps, double hop_secs, const std::vector<bool>& silent,
                       std::size_t first_window, const StereoWidths& widths) {
    if (widths.stretches.empty()) return;
    const std::size_t context = windows_for_secs(kWidthContextSecs, hop_secs);
    const std::size_t least = windows_for_secs(kWidthLeastSoundSecs, hop_secs);
    for (Gap& gap : gaps) {
        if (!(gap.end - gap.start >= kWidthGapSecs)) continue;
        const std::size_t start = first_window + windows_for_secs(gap.start, hop_secs);
        const std::size_t end = first_window + windows_for_secs(gap.end, hop_secs);
        const std::optional<float> before = width_between(
            widths, silent, first_window, start - std::min(start, context), start, least);
        const std::optional<float> after =
            width_between(widths, silent, first_window, end, end + context, least);
        // Widths are set as a pair or left as they were, since one side alone gives nothing to
        // compare.
        if (before && after) {
            gap.before_width_db = before;
            gap.after_width_db = after;
        }
    }
}

}  // namespace sondrel
