/*
 * Checks the summing of 24-bit samples in groups, for a single stream and for stereo frames. Each
 * test works out the sums in 64-bit integers with a plain loop and expects exactly the same floats
 * from the function under test. Random samples check the grouping, and samples all at one extreme
 * check that nothing overflows. Samples left over after the last whole group must not appear in
 * the output.
 */
#include "core/audio/group_sums.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace sondrel {
namespace {

constexpr std::int32_t kMost24 = (1 << 23) - 1;
constexpr std::int32_t kLeast24 = -(1 << 23);

// 24-bit samples: random, or all at one extreme, where a sum in fewer bits would overflow.
std::vector<std::int32_t> samples_of(std::size_t count, int kind) {
    // The fixed seed gives the same samples on each call, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int32_t> any(kLeast24, kMost24);
    std::vector<std::int32_t> samples(count);
    for (auto& x : samples) x = kind == 0 ? any(random) : kind == 1 ? kLeast24 : kMost24;
    return samples;
}

// Group sizes around the vector lanes and the largest allowed, with a partial group at the end.
TEST(GroupSums, AreTheExactSumsOfWholeGroups) {
    // The largest group still fits a signed 32-bit sum: 255 * 8388608 = 2139095040, just under
    // 2147483648.
    for (const std::size_t group : {1u, 7u, 8u, 11u, 22u, 24u, 96u, 255u}) {
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << group << " samples a group, kind " << kind);
            // Five whole groups and half a group more: for 7 that is 38 samples, of which the last
            // 3 are dropped. A group of 1 leaves nothing over.
            const std::vector<std::int32_t> samples = samples_of(group * 5 + group / 2, kind);
            std::vector<float> want;
            for (std::size_t at = 0; at + group <= samples.size(); at += group) {
                std::int64_t sum = 0;
                for (std::size_t k = 0; k < group; ++k) sum += samples[at + k];
                // The exact integer sum is converted once, so it is rounded at most once. Adding
                // up floats could round at each step and differ.
                want.push_back(static_cast<float>(sum));
            }
            std::vector<float> got;
            sum_groups(samples, group, got);
            EXPECT_EQ(got, want);
        }
    }
}

TEST(GroupSums, KeepTheChannelsOfStereoFramesApart) {
    for (const std::size_t step : {1u, 3u, 4u, 6u, 11u, 12u, 24u, 127u}) {
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << step << " frames a group, kind " << kind);
            // Four groups and three samples more, an odd count that also ends in half a frame.
            // With one frame a group, two of the three make a fifth group and one is left.
            const std::vector<std::int32_t> samples = samples_of(2 * step * 4 + 3, kind);
            std::vector<float> want_sums;
            std::vector<float> want_differences;
            for (std::size_t at = 0; at + 2 * step <= samples.size(); at += 2 * step) {
                std::int64_t left = 0;
                std::int64_t right = 0;
                for (std::size_t k = 0; k < 2 * step; k += 2) {
                    left += samples[at + k];
                    right += samples[at + k + 1];
                }
                // The channels are combined as integers before the conversion. When all samples
                // are equal, the difference must be exactly 0 and the sum twice that of one
                // channel.
                want_sums.push_back(static_cast<float>(left + right));
                want_differences.push_back(static_cast<float>(left - right));
            }
            std::vector<float> sums;
            std::vector<float> differences;
            sum_channel_groups(samples, step, sums, differences);
            EXPECT_EQ(sums, want_sums);
            EXPECT_EQ(differences, want_differences);
        }
    }
}

}  // namespace
}  // namespace sondrel
