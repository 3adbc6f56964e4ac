/*
 * Checks the unpacking kernels against bytes packed by the test helpers: known samples are
 * encoded, unpacked and compared with what went in. Integers run through each listed slot layout
 * in both byte orders at several block lengths; floats through one little-endian block.
 */
#include "core/audio/sample_unpack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/audio_bytes.hpp"

namespace sondrel {
namespace {

// Every slot width and byte order with each significant width it may carry, at block lengths around
// the edge samples the fast loops treat apart.
TEST(UnpackInts, MatchesTheSlotValuesAtEveryLength) {
    struct Layout {
        unsigned slot_bytes;
        unsigned bits;
    };
    for (Layout layout :
         std::vector<Layout>{{2, 16}, {3, 24}, {3, 16}, {4, 24}, {4, 16}, {2, 12}}) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 64u}) {
                SCOPED_TRACE(testing::Message()
                             << layout.bits << " bits in " << layout.slot_bytes << "-byte slots, "
                             << (order == ByteOrder::Little ? "little" : "big") << "-endian, "
                             << count << " samples");
                const std::int32_t lo = -(1 << (layout.bits - 1));
                const std::int32_t hi = (1 << (layout.bits - 1)) - 1;
                std::vector<std::int32_t> samples;
                for (std::size_t i = 0; i < count; ++i) {
                    const std::int32_t pick[] = {lo, hi, -1, 0, 1, lo + 77, hi / 3};
                    // Stepping by 5 modulo 7 visits all seven values within seven samples in a
                    // row, and adding count moves the start: with count 3 the picks are 0, hi and
                    // hi / 3.
                    samples.push_back(pick[(i * 5 + count) % 7]);
                }
                const test::Bytes bytes = test::int_samples(
                    samples, layout.bits, layout.slot_bytes,
                    order == ByteOrder::Little ? test::Order::Little : test::Order::Big);
                // Exactly sized, so a kernel that reads outside the block trips the sanitizer.
                std::vector<std::uint8_t> exact(bytes.data());
                // No listed layout has more than 24 bits, so this filler can't equal an expected
                // sample and a slot left unwritten shows.
                std::vector<std::int32_t> out(count, 0x5A5A5A5A);
                unpack_ints(exact.data(), out.data(), count, layout.slot_bytes, order, layout.bits);
                EXPECT_EQ(out, samples);
            }
        }
    }
}

TEST(UnpackFloats, CopiesBitsUnchanged) {
    const std::vector<float> floats{1.25f, -0.0f, 3e-41f, -1.0f};
    const test::Bytes bytes = test::float_samples(floats);
    std::vector<float> out(floats.size());
    unpack_floats_le(bytes.data().data(), out.data(), out.size());
    // Compared as bytes, since -0.0f == 0.0f would hide a lost sign; 3e-41f is subnormal and would
    // show a flush to zero.
    EXPECT_EQ(0, std::memcmp(out.data(), floats.data(), floats.size() * 4));
}

}  // namespace
}  // namespace sondrel
