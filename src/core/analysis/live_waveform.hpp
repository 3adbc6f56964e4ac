#pragma once
// The recording screen's waveform of the recording so far: bar heights from the live envelope and
// one mark byte per column (inside a gap, outside the followed side, beyond what is recorded).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"
#include "core/audio/peaks.hpp"

namespace sondrel {

// Bits of a column's mark byte.
inline constexpr std::uint8_t kLiveMarkGap = 1;      // the column's middle lies inside a gap
inline constexpr std::uint8_t kLiveMarkOutside = 2;  // the column is not inside the followed side
inline constexpr std::uint8_t kLiveMarkNoBar = 4;  // the column starts at or after the recorded end

// The followed side in frames; a side without a start is not followed yet, one without an end is
// still playing.
struct LiveSideFrames {
    std::optional<std::uint64_t> start_frame;
    std::optional<std::uint64_t> end_frame;
};

// Bar heights of frames [from_frame, to_frame) in `columns` columns, scaled so the loudest window
// of the recording so far reaches full height.
std::vector<PeakPair> live_waveform_columns(const Envelope& envelope, std::uint32_t sample_rate,
                                            std::uint64_t from_frame, std::uint64_t to_frame,
                                            std::size_t columns);

// One mark byte per column of frames [from_frame, to_frame), split exactly as the heights are.
std::vector<std::uint8_t> live_waveform_marks(std::span<const Gap> gaps, std::uint32_t sample_rate,
                                              std::uint64_t recorded_frames, LiveSideFrames side,
                                              std::uint64_t from_frame, std::uint64_t to_frame,
                                              std::size_t columns);

}  // namespace sondrel
