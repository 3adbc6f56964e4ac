/*
 * Turns the envelope measured so far, the gaps and the side's limits into per-column drawing data.
 * Heights and marks come from two independent passes that keep nothing between calls, so they line
 * up only when both are given the same frame range and column count. The height scale is taken
 * from the whole envelope and not from the visible range, so moving the view does not rescale the
 * bars.
 */
#include "core/analysis/live_waveform.hpp"

#include <algorithm>
#include <cmath>

namespace sondrel {
namespace {

// Levels at or below this show no bar; the scale's top is never put below one dB above it.
constexpr float kSilentBarDb = -60.0f;
constexpr float kLowestTopDb = -59.0f;

// An empty, all-NaN or very faint envelope leaves the starting value of -59 dB; a loudest window
// of -12 dB gives -12.
float loudest_level(std::span<const float> levels) {
    float loudest = kLowestTopDb;
    for (const float level : levels) {
        if (!std::isnan(level)) loudest = std::max(loudest, level);
    }
    return loudest;
}

}  // namespace

std::vector<PeakPair> live_waveform_columns(const Envelope& envelope, std::uint32_t sample_rate,
                                            std::uint64_t from_frame, std::uint64_t to_frame,
                                            std::size_t columns) {
    // At least one frame, so a zero rate or hop cannot give windows of no width.
    const double window_frames =
        std::max(static_cast<double>(sample_rate) * envelope.hop_secs, 1.0);
    return level_columns(envelope.levels, window_frames, from_frame, to_frame, columns,
                         loudest_level(envelope.levels));
}

std::vector<std::uint8_t> live_waveform_marks(std::span<const Gap> gaps, std::uint32_t sample_rate,
                                              std::uint64_t recorded_frames, LiveSideFrames side,
                                              std::uint64_t from_frame, std::uint64_t to_frame,
                                              std::size_t columns) {
    const std::uint64_t length = to_frame - from_frame;
    const std::uint64_t divisor = std::max<std::uint64_t>(columns, 1);
    // Multiplying before dividing spreads the remainder and ends exactly on `to_frame`: frames 100
    // to 110 in 4 columns split at 102, 105 and 107.
    const auto boundary = [&](std::uint64_t column) {
        return from_frame + length * column / divisor;
    };
    std::vector<std::uint8_t> marks(columns, 0);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::uint64_t first = boundary(i);
        const std::uint64_t end = boundary(i + 1);
        std::uint8_t mark = 0;

        const double middle_secs =
            (static_cast<double>(first) + static_cast<double>(end)) / 2.0 / sample_rate;
        if (std::ranges::any_of(gaps, [&](const Gap& gap) {
                return gap.start <= middle_secs && middle_secs < gap.end;
            })) {
            mark |= kLiveMarkGap;
        }

        // Any overlap counts as inside, so a column straddling either edge of the side is not
        // marked.
        const bool inside = side.start_frame && end > *side.start_frame &&
                            (!side.end_frame || first < *side.end_frame);
        if (!inside) mark |= kLiveMarkOutside;

        if (first >= recorded_frames) mark |= kLiveMarkNoBar;
        marks[i] = mark;
    }
    return marks;
}

}  // namespace sondrel
