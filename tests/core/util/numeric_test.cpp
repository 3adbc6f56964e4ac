/*
 * Pins down the numeric helpers at their edges: rounding and saturating conversion to integers,
 * float text, and the total order with the median and sort built on it. Most tests compare literal
 * inputs with literal results. The sort test instead generates arrays from a fixed seed and takes
 * std::sort under total_less as its reference, so it relies on the order that the total_less test
 * fixes.
 */
#include "core/util/numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace sondrel {
namespace numeric_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Numeric, RoundsHalvesAwayFromZero) {
    struct Case {
        double in;
        double out;
    };
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it rounds to 1.0, so
    // rounding by floor(x + 0.5) would give 1 where 0 is expected.
    for (Case c : std::vector<Case>{{0.5, 1},
                                    {-0.5, -1},
                                    {1.5, 2},
                                    {2.5, 3},
                                    {-2.5, -3},
                                    {0.49999999999999994, 0},
                                    {-0.4, -0.0}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(round_half_away(c.in), c.out);
    }
}

TEST(Numeric, SaturatesIntoIntegerRanges) {
    EXPECT_EQ(saturate_cast<std::uint32_t>(kNaN), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-1.0), 0u);
    // The fraction puts the input above the largest uint32, yet truncation still lands exactly on
    // that maximum.
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.9), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(1e300), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint64_t>(kInf), std::numeric_limits<std::uint64_t>::max());
    // This is 2^64, one more than the largest uint64. That maximum has no exact double and
    // converts to 2^64 itself, so a bound check written as value > max would let this input
    // through to an undefined cast.
    EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0), -32768);
    EXPECT_EQ(saturate_cast<std::int16_t>(40000.0), 32767);
    EXPECT_EQ(saturate_cast<std::int32_t>(-kInf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturate_cast<std::int32_t>(kNaN), 0);
    // saturate_cast drops the fraction towards zero, while round_to rounds halves away from zero
    // first, so -7.9 gives -7 but -7.5 gives -8.
    EXPECT_EQ(saturate_cast<std::int32_t>(-7.9), -7);
    EXPECT_EQ(round_to<std::int32_t>(-7.5), -8);
    // Rounds to negative zero, which must reach an unsigned type as plain 0.
    EXPECT_EQ(round_to<std::uint64_t>(-0.4), 0u);
}

TEST(Numeric, FloatTextIsShortestWithoutExponent) {
    struct Case {
        double in;
        const char* out;
    };
    // Large and small magnitudes are written out in full, so 1e21 becomes a 1 with 21 zeros. The
    // sign of zero is kept.
    for (Case c : std::vector<Case>{{10.0, "10"},
                                    {0.3, "0.3"},
                                    {44100.5, "44100.5"},
                                    {0.1, "0.1"},
                                    {-2.25, "-2.25"},
                                    {1e21, "1000000000000000000000"},
                                    {1e-7, "0.0000001"},
                                    {0.0, "0"},
                                    {-0.0, "-0"},
                                    {kNaN, "NaN"},
                                    {kInf, "inf"}}) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(float_text(c.in), c.out);
    }
    // A float needs its own shortest form: widened to double first, 0.1f would print as
    // 0.10000000149011612.
    EXPECT_EQ(float_text(0.1f), "0.1");
    EXPECT_EQ(float_text(-60.5f), "-60.5");
}

TEST(Numeric, TotalOrderPutsNegativeZeroFirstAndNaNLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(total_less(-0.0f, 0.0f));
    EXPECT_FALSE(total_less(0.0f, -0.0f));
    EXPECT_TRUE(total_less(std::numeric_limits<float>::infinity(), nan));
    // The sign counts for NaN too: a negative NaN comes before negative infinity, and a positive
    // one after positive infinity.
    EXPECT_TRUE(total_less(-nan, -std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(total_less(-120.0f, -119.5f));
    EXPECT_TRUE(total_less(-1.0, 1.0));
}

TEST(Numeric, MedianTakesUpperMiddle) {
    std::vector<float> odd{3, 1, 2};
    std::vector<float> even{4, 1, 3, 2};
    std::vector<float> with_nan{std::numeric_limits<float>::quiet_NaN(), 1, 2};
    EXPECT_EQ(median_of(odd), 2.0f);
    // With an even count the element at index size / 2 of the sorted values is taken, not an
    // average: 1, 2, 3, 4 gives index 2, which is 3.
    EXPECT_EQ(median_of(even), 3.0f);
    // NaN takes part as the largest value, so the order is 1, 2, NaN and the middle is 2.
    EXPECT_EQ(median_of(with_nan), 2.0f);
}

TEST(Numeric, SortTotalMatchesComparisonSort) {
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              0.0f,
                              -0.0f,
                              -120.0f,
                              std::numeric_limits<float>::denorm_min()};
    std::uint32_t seed = 12345;
    for (std::size_t size : {0u, 1u, 7u, 4095u, 4096u, 100003u}) {
        SCOPED_TRACE(size);
        std::vector<float> values(size);
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Ordinary values run from -0.0 to -119.99 in hundredths; a remainder of 6000 gives
            // -60.0. The shift leaves 24 bits, so the cast to int cannot turn negative.
            values[i] = (seed % 97 == 0)
                            ? specials[seed % 8]
                            : static_cast<float>(static_cast<int>(seed >> 8) % 12000) / -100.0f;
        }
        // Copied before sort_total reorders values in place, so both sorts start from the same
        // input.
        std::vector<float> expected = values;
        std::sort(expected.begin(), expected.end(),
                  [](float a, float b) { return total_less(a, b); });
        sort_total(values);
        ASSERT_TRUE(
            std::equal(values.begin(), values.end(), expected.begin(), [](float a, float b) {
                // Bit equality lets NaNs match themselves and tells the two zeros apart.
                return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
            }));
    }
}

}  // namespace numeric_test
}  // namespace sondrel
