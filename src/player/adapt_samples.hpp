#pragma once
// A decoded range made playable on an output: channels mapped (mono to both, more to their mean)
// and the rate converted by linear interpolation.

#include <cstdint>
#include <span>
#include <vector>

namespace sondrel {

// `ratio` = the recording's rate / the output's rate. Equal channels at ratio 1.0 are copied.
std::vector<float> adapt_samples(std::span<const float> samples, std::uint16_t in_channels,
                                 std::uint16_t out_channels, double ratio);

// A non-negative product rounded toward zero; negative or undefined gives 0, too large the largest.
std::uint64_t to_frames(double value);

}  // namespace sondrel
