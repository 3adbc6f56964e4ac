#pragma once
// The columns of the review's waveform: bar heights on a decibel scale with a -60 dB floor, and a
// flag byte per column for detected gaps and for audio outside the side.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/peaks.hpp"
#include "core/review/side_state.hpp"

namespace sondrel {

// Heights relative to the centre line: bottom in [-1, 0], top in [0, 1].
struct WaveColumn {
    float bottom = 0.0f;
    float top = 0.0f;
};

inline constexpr std::uint8_t kColumnInGap = 1;        // the column's middle lies in a detected gap
inline constexpr std::uint8_t kColumnOutsideSide = 2;  // the column lies wholly outside the side

// With exact peaks, one column per (min, max) pair scaled against the recording's peak; without,
// `columns` columns from the level envelope. Frames [from, to) of the recording.
std::vector<WaveColumn> waveform_columns(const ReviewRecording& recording, std::uint64_t from,
                                         std::uint64_t to, std::size_t columns,
                                         std::optional<std::span<const PeakPair>> exact_peaks);

// One flag byte per column of frames [from, to).
std::vector<std::uint8_t> waveform_flags(const ReviewRecording& recording, const SideState& side,
                                         std::uint64_t from, std::uint64_t to, std::size_t columns);

// The waveform request's other name for the flags.
inline std::vector<std::uint8_t> waveform_column_range(const ReviewRecording& recording,
                                                       const SideState& side, std::uint64_t from,
                                                       std::uint64_t to, std::size_t columns) {
    return waveform_flags(recording, side, from, to, columns);
}

}  // namespace sondrel
