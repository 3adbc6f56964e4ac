#pragma once
// Sums of groups of consecutive integer samples, as the levels above the rumble average a few
// frames into one filtered sample. Samples hold at most 24 bits, so a group of up to
// kMostGroupSamples of them sums exactly in 32 bits, in lanes the compiler vectorises.

#include <algorithm>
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

// The group sums [first, stop) that make window `window` of `window_frames` frames, after `skip`
// sums read only to let a filter settle: a sum counts in the window its group's first frame lies
// in. `first` reaches `count` once the window lies past the sums read.
struct GroupRange {
    std::size_t first = 0;
    std::size_t stop = 0;
};
inline GroupRange window_groups(std::size_t window, std::uint64_t window_frames, std::size_t step,
                                std::size_t skip, std::size_t count) {
    const auto group_of = [&](std::uint64_t frame) {
        return static_cast<std::size_t>(skip + (frame + step - 1) / step);
    };
    return {std::min(group_of(window * window_frames), count),
            std::min(group_of((window + 1) * window_frames), count)};
}

}  // namespace sondrel
