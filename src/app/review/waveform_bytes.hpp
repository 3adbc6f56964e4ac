#pragma once
// The raw waveform reply: a 32-bit column count, (lower, upper) float pairs, one flag byte per
// column, all little-endian.

#include <cstdint>
#include <span>
#include <vector>

#include "core/review/session.hpp"
#include "core/review/waveform.hpp"

namespace sondrel {

inline constexpr std::size_t kMaxWaveformColumns = 8192;

std::vector<std::uint8_t> waveform_bytes(std::span<const WaveColumn> bars,
                                         std::span<const std::uint8_t> flags);

// The current side's visible range in `columns` columns (0 counts as 1, at most 8192); exact
// peaks when the session shows them.
std::vector<std::uint8_t> review_waveform_bytes(ReviewSession& session, std::uint32_t columns);

}  // namespace sondrel
