#pragma once
// Sums of groups of consecutive integer samples, as the levels above the rumble average a few
// frames into one filtered sample. Samples hold at most 24 bits, so a group of up to
// kMostGroupSamples of them sums exactly in 32 bits, in lanes the compiler vectorises.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sondrel {

inline constexpr std::size_t kMostGroupSamples = 255;

// The sum of every `group` samples (a partial group at the end is left out), appended to `out`.
void sum_groups(std::span<const std::int32_t> samples, std::size_t group, std::vector<float>& out);

// Of interleaved two-channel samples, the sums of `step` frames of each channel, appended as the
// channels' sum and difference (a partial group at the end is left out).
void sum_channel_groups(std::span<const std::int32_t> samples, std::size_t step,
                        std::vector<float>& sums, std::vector<float>& differences);

}  // namespace sondrel
