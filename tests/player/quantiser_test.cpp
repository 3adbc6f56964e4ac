/*
 * Checks the conversion of float samples to 16-bit and 24-bit integers, first without dither,
 * where each result is exact, then with it, where results are bounded and repeatable. The dither
 * generator's opening sequence is pinned separately, because the repeatable output rests on it.
 */
#include "player/quantiser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sondrel {
namespace {

std::int32_t quantise_one(float x, std::uint16_t bits) {
    Quantiser quantiser(bits, Dither::Off);
    std::int32_t out = 0;
    quantiser.convert(std::span(&x, 1), std::span(&out, 1));
    return out;
}

TEST(Quantiser, RoundsHalfAwayAndClamps) {
    struct Row {
        float x;
        std::uint16_t bits;
        std::int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full scale is 2^(bits-1), so 0.5 at 16 bits gives 16384. 1.0 would give 32768 and is clamped
    // to 32767, while -1.0 fits exactly. Dividing by 32768 is exact in binary, so 1.5 / 32768
    // lands on a true half and rounds away from zero to 2.
    const std::vector<Row> rows = {
        {0.5F, 16, 16384},
        {1.0F, 16, 32767},
        {-1.0F, 16, -32768},
        {nan, 16, 0},
        {2.0F, 16, 32767},
        {-2.0F, 16, -32768},
        {0.5F, 24, 4194304},
        {1.0F, 24, 8388607},
        {-1.0F, 24, -8388608},
        {1.5F / 32768, 16, 2},
        {-1.5F / 32768, 16, -2},
        {0.5F / 32768, 16, 1},
        {-0.5F / 32768, 16, -1},
        {0.49F / 32768, 16, 0},
        {nan, 24, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << " at " << row.bits);
        EXPECT_EQ(quantise_one(row.x, row.bits), row.expected);
    }
}

TEST(DitherGenerator, GivesTheKnownFirstOutputs) {
    DitherGenerator generator;
    EXPECT_EQ(generator.next(), 885683U);
    EXPECT_EQ(generator.next(), 5555276U);
    EXPECT_EQ(generator.next(), 11027955U);
    EXPECT_EQ(generator.next(), 8220171U);
}

TEST(Quantiser, DitherSpreadsAtMostOneStep) {
    std::vector<std::int32_t> out(100000);
    std::vector<float> silence(out.size(), 0.0F);
    Quantiser silent(16, Dither::On);
    silent.convert(silence, out);
    bool saw_low = false;
    bool saw_high = false;
    // Each value may move one step at most, and both extremes must turn up, so dither that does
    // nothing or leans one way fails.
    for (std::int32_t v : out) {
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        saw_low |= v == -1;
        saw_high |= v == 1;
    }
    EXPECT_TRUE(saw_low && saw_high);

    // 0.25 × 32768 is 8192, so one step either side is allowed.
    std::vector<float> quarter(out.size(), 0.25F);
    Quantiser constant(16, Dither::On);
    constant.convert(quarter, out);
    for (std::int32_t v : out) {
        ASSERT_GE(v, 8191);
        ASSERT_LE(v, 8193);
    }
}

TEST(Quantiser, SameInputTwiceGivesTheSameSamples) {
    std::vector<float> in(5000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 0.3);
    std::vector<std::int32_t> first(in.size());
    std::vector<std::int32_t> second(in.size());
    // Each pass gets a new quantiser, so both start from the same dither state.
    Quantiser(16, Dither::On).convert(in, first);
    Quantiser(16, Dither::On).convert(in, second);
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace sondrel
