/*
 * Checks rank selection and median comparisons on float lists against simple references: a full
 * sort under total_less, median_of, and the built-in comparison operators. value_lists feeds both
 * tests with small hand-picked lists and larger generated ones, which repeat from run to run
 * because the seed is fixed.
 */
#include "core/util/level_ranks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Levels with the values where float comparison and the total order part: NaNs of both signs,
// infinities and zeros of both signs, mixed into ordinary levels.
std::vector<std::vector<float>> value_lists() {
    std::vector<std::vector<float>> lists{
        {1.0F},
        {-0.0F},
        {0.0F},
        {0.0F, -0.0F},
        {-0.0F, 0.0F, 1.0F},
        {kNan},
        {-kNan, 2.0F},
        {kNan, 1.0F, 2.0F},
        {-kNan, -kNan, 3.0F},
        {-kInf, kInf},
        {kInf, kNan, -kInf, -kNan, 0.0F, -0.0F, -60.0F},
    };
    std::uint32_t seed = 99;
    for (std::size_t size : {2u, 5u, 100u, 101u, 1000u}) {
        std::vector<float> values(size);
        for (float& value : values) {
            seed = seed * 1664525u + 1013904223u;
            const float specials[] = {kNan, -kNan, kInf, -kInf, 0.0F, -0.0F};
            // Ordinary values lie on a 1.5 grid from -0.0 down to -118.5: a remainder of 40 gives
            // -60.0. Duplicates are therefore common in the longer lists.
            value = seed % 13 == 0 ? specials[(seed >> 4) % 6]
                                   : static_cast<float>(static_cast<int>(seed >> 20) % 80) * -1.5F;
        }
        lists.push_back(values);
    }
    return lists;
}

TEST(LevelRanks, SelectionMatchesTheSortedOrder) {
    // One selector serves lists of different lengths, so anything it kept from an earlier call
    // would show up as a wrong result.
    RankSelector selector;
    for (const std::vector<float>& values : value_lists()) {
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return total_less(a, b); });
        // Lists shorter than 7 have each rank tried; 1000 values give a step of 143, so ranks 0,
        // 143 and so on up to 858.
        for (std::size_t rank = 0; rank < values.size(); rank += 1 + values.size() / 7) {
            // Compared as bits, because NaN is unequal to itself and -0.0 == 0.0 would hide a
            // swapped zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(selector.at_rank(values, rank)),
                      std::bit_cast<std::uint32_t>(sorted[rank]));
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(selector.median(values)),
                  std::bit_cast<std::uint32_t>(median_of(values)));
    }
}

TEST(LevelRanks, CountedComparisonsMatchTheMedianCompared) {
    const float levels[] = {kNan, -kNan, kInf, -kInf, 0.0F, -0.0F, 1.0F, -1.5F, -60.0F, -61.5F};
    for (const std::vector<float>& values : value_lists()) {
        const float median = median_of(values);
        for (const float level : levels) {
            SCOPED_TRACE(testing::Message() << "median " << median << " level " << level);
            // The expected side uses IEEE comparison, not the total order: a NaN on either side
            // makes all three false, so median_at_least is not the negation of median_below.
            EXPECT_EQ(median_below(values, level), median < level);
            EXPECT_EQ(median_at_least(values, level), median >= level);
            EXPECT_EQ(median_above(values, level), median > level);
        }
    }
}

}  // namespace
}  // namespace sondrel
