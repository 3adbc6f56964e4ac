#include "core/export/peak_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace sondrel {
namespace {

// Both paths on the same inputs: the vector one where this processor has it, the portable one
// everywhere.
std::vector<KernelPath> kernel_paths() {
    std::vector<KernelPath> paths = {KernelPath::Portable};
    if (avx2_available()) paths.push_back(KernelPath::Avx2);
    return paths;
}

// The extremes of the unpacked samples, from 0.
SampleExtremes unpacked_extremes(const std::vector<std::uint8_t>& bytes, std::size_t count,
                                 SampleLayout layout, unsigned bits) {
    std::vector<std::int32_t> samples(count);
    unpack_ints(bytes.data(), samples.data(), count, layout.slot_bytes, layout.order, bits);
    SampleExtremes extremes;
    for (std::int32_t s : samples) {
        extremes.lo = std::min(extremes.lo, s);
        extremes.hi = std::max(extremes.hi, s);
    }
    return extremes;
}

TEST(ExtremesKernels, MatchTheUnpackedSamplesForEveryLayoutAndLength) {
    struct Row {
        SampleLayout layout;
        unsigned bits;
    };
    const Row rows[] = {
        {{2, ByteOrder::Little}, 16}, {{2, ByteOrder::Big}, 16}, {{2, ByteOrder::Little}, 12},
        {{3, ByteOrder::Little}, 24}, {{3, ByteOrder::Big}, 24}, {{3, ByteOrder::Little}, 20},
        {{4, ByteOrder::Little}, 32}, {{4, ByteOrder::Big}, 32}, {{4, ByteOrder::Little}, 24},
        {{4, ByteOrder::Big}, 18},
    };
    std::mt19937 random(7);
    for (const Row& row : rows) {
        for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 1000u, 4099u}) {
            SCOPED_TRACE(::testing::Message()
                         << row.layout.slot_bytes << " bytes, "
                         << (row.layout.order == ByteOrder::Big ? "big" : "little") << "-endian, "
                         << row.bits << " bits, " << count);
            // Quiet noise of both signs, the most negative sample first and the most positive
            // last: one in the vector steps, one in the tail after them.
            const std::size_t width = row.layout.slot_bytes;
            const std::size_t top = row.layout.order == ByteOrder::Big ? 0 : width - 1;
            std::vector<std::uint8_t> bytes(count * width);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<std::uint8_t>(i % width == top ? random() % 5 + 0xFE
                                                                      : random() % 256);
            }
            if (count > 0) {
                bytes[top] = 0x80;
                bytes[(count - 1) * width + top] = 0x7F;
            }
            const SampleExtremes want = unpacked_extremes(bytes, count, row.layout, row.bits);
            for (KernelPath path : kernel_paths()) {
                SCOPED_TRACE(path == KernelPath::Avx2 ? "AVX2" : "portable");
                SampleExtremes got;
                extremes_kernel(row.layout, path)(bytes.data(), count, 32 - row.bits, got);
                EXPECT_EQ(got, want);
                // Extremes carried in from an earlier block stay when this one is quieter.
                SampleExtremes carried{std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
                extremes_kernel(row.layout, path)(bytes.data(), count, 32 - row.bits, carried);
                EXPECT_EQ(carried, (SampleExtremes{std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()}));
            }
        }
    }
}

}  // namespace
}  // namespace sondrel
