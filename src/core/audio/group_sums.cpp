#include "core/audio/group_sums.hpp"

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

constexpr std::size_t kLanes = 8;

// The `count` samples from `p` summed into lanes: sample k into lane k % kLanes.
void add_to_lanes(const std::int32_t* p, std::size_t count, std::int32_t (&lanes)[kLanes]) {
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) lanes[j] += p[k + j];
    }
    for (std::size_t j = 0; k < count; ++k, ++j) lanes[j] += p[k];
}

}  // namespace

void sum_groups(std::span<const std::int32_t> samples, std::size_t group, std::vector<float>& out) {
    SONDREL_ASSERT(group > 0 && group <= kMostGroupSamples, "a group that sums in 32 bits");
    for (std::size_t at = 0; at + group <= samples.size(); at += group) {
        std::int32_t lanes[kLanes] = {};
        add_to_lanes(samples.data() + at, group, lanes);
        std::int32_t sum = 0;
        for (const std::int32_t lane : lanes) sum += lane;
        out.push_back(static_cast<float>(sum));
    }
}

void sum_channel_groups(std::span<const std::int32_t> samples, std::size_t step,
                        std::vector<float>& sums, std::vector<float>& differences) {
    const std::size_t group = 2 * step;
    SONDREL_ASSERT(step > 0 && group <= kMostGroupSamples, "a group that sums in 32 bits");
    for (std::size_t at = 0; at + group <= samples.size(); at += group) {
        // Even lanes hold the left channel, odd ones the right.
        std::int32_t lanes[kLanes] = {};
        add_to_lanes(samples.data() + at, group, lanes);
        const std::int32_t left = lanes[0] + lanes[2] + lanes[4] + lanes[6];
        const std::int32_t right = lanes[1] + lanes[3] + lanes[5] + lanes[7];
        sums.push_back(static_cast<float>(left + right));
        differences.push_back(static_cast<float>(left - right));
    }
}

}  // namespace sondrel
