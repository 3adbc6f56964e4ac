#pragma once
// The stereo width of the sound on either side of a gap: the level of the channels' difference
// over the level of their sum. Two tracks are mixed apart and mostly differ in width, where a
// piece resuming after a pause keeps its own; measured only around the gaps, above the rumble.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"

namespace sondrel {

// The power of the channels' sum and difference in consecutive envelope windows.
struct WidthStretch {
    std::size_t first = 0;  // envelope window of the first powers
    std::vector<float> sum_power;
    std::vector<float> difference_power;

    bool operator==(const WidthStretch&) const = default;
};

// The windows measured, in stretches in time order that neither overlap nor touch; none for a
// recording that is not two-channel.
struct StereoWidths {
    std::vector<WidthStretch> stretches;

    bool operator==(const StereoWidths&) const = default;
};

// Of `spans` joined as `measure_stereo_widths` joins them, those holding a window of `reach`: the
// windows they measure are measured as when all of `spans` are.
std::vector<WindowSpan> spans_reaching(std::vector<WindowSpan> spans,
                                       std::span<const WindowSpan> reach);

// Measures the windows of `spans` (in any order) from `reader`, whose envelope windows hold
// `window_frames` frames each. The reader's position is changed.
std::expected<StereoWidths, AudioError> measure_stereo_widths(AudioReader& reader,
                                                              std::vector<WindowSpan> spans,
                                                              std::uint64_t window_frames);

}  // namespace sondrel
