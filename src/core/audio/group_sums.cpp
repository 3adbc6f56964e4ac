#include "core/audio/group_sums.hpp"

#include <cstring>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

constexpr std::size_t kLanes = 8;

// Room for `count` more values at the end of `out`, written in place rather than pushed one by
// one: the check of every push cost more than the sum.
float* grown_by(std::vector<float>& out, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count);
    return out.data() + at;
}

// The sums of `count` groups of `group` samples (Group when not 0: a size known when compiling,
// whose loops the compiler unrolls and vectorises).
template <std::size_t Group>
void group_sums(const std::int32_t* p, std::size_t count, std::size_t group, float* sums) {
    const std::size_t n = Group != 0 ? Group : group;
    for (std::size_t g = 0; g < count; ++g, p += n) {
        // Sample k into lane k % kLanes.
        std::int32_t lanes[kLanes] = {};
        std::size_t k = 0;
        for (; k + kLanes <= n; k += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j) lanes[j] += p[k + j];
        }
        for (std::size_t j = 0; k < n; ++k, ++j) lanes[j] += p[k];
        std::int32_t sum = 0;
        for (const std::int32_t lane : lanes) sum += lane;
        sums[g] = static_cast<float>(sum);
    }
}

// Four samples added at once: two frames of two channels.
using FourLanes = std::int32_t __attribute__((vector_size(16)));

// As group_sums, of two-channel frames, into the channels' sums and differences.
template <std::size_t Group>
void channel_group_sums(const std::int32_t* p, std::size_t count, std::size_t group, float* sums,
                        float* differences) {
    const std::size_t n = Group != 0 ? Group : group;
    for (std::size_t g = 0; g < count; ++g, p += n) {
        // Lanes 0 and 2 hold the left channel, 1 and 3 the right.
        FourLanes lanes = {};
        std::size_t k = 0;
        for (; k + 4 <= n; k += 4) {
            FourLanes four;
            std::memcpy(&four, p + k, sizeof four);
            lanes += four;
        }
        std::int32_t left = lanes[0] + lanes[2];
        std::int32_t right = lanes[1] + lanes[3];
        if (k < n) {
            left += p[k];
            right += p[k + 1];
        }
        sums[g] = static_cast<float>(left + right);
        differences[g] = static_cast<float>(left - right);
    }
}

}  // namespace

void sum_groups(std::span<const std::int32_t> samples, std::size_t group, std::vector<float>& out) {
    SONDREL_ASSERT(group > 0 && group <= kMostGroupSamples, "a group that sums in 32 bits");
    const std::size_t count = samples.size() / group;
    float* sums = grown_by(out, count);
    // The groups of two channels at the common rates.
    switch (group) {
        case 22:
            return group_sums<22>(samples.data(), count, group, sums);
        case 24:
            return group_sums<24>(samples.data(), count, group, sums);
        case 44:
            return group_sums<44>(samples.data(), count, group, sums);
        case 48:
            return group_sums<48>(samples.data(), count, group, sums);
        default:
            return group_sums<0>(samples.data(), count, group, sums);
    }
}

void sum_channel_groups(std::span<const std::int32_t> samples, std::size_t step,
                        std::vector<float>& sums, std::vector<float>& differences) {
    const std::size_t group = 2 * step;
    SONDREL_ASSERT(step > 0 && group <= kMostGroupSamples, "a group that sums in 32 bits");
    const std::size_t count = samples.size() / group;
    float* sum_out = grown_by(sums, count);
    float* difference_out = grown_by(differences, count);
    const std::int32_t* p = samples.data();
    // The groups at the common rates.
    switch (group) {
        case 12:
            return channel_group_sums<12>(p, count, group, sum_out, difference_out);
        case 22:
            return channel_group_sums<22>(p, count, group, sum_out, difference_out);
        case 24:
            return channel_group_sums<24>(p, count, group, sum_out, difference_out);
        default:
            return channel_group_sums<0>(p, count, group, sum_out, difference_out);
    }
}

}  // namespace sondrel
