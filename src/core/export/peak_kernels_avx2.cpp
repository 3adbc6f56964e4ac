// The AVX2 extremes kernels. Only these functions carry the AVX2 target, so the rest of the
// program still runs on any x86-64; they are called only after avx2_available() said yes.
//
// An arithmetic shift keeps the order of its inputs, so the extremes are taken over the slots as
// they stand (16-bit slots as 16-bit integers, wider ones placed at the top of 32-bit words) and
// shifted once at the end.

#include "core/export/peak_kernels.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <limits>
#endif

namespace sondrel {

#if defined(__x86_64__)
namespace {

// Byte shuffle that turns the slots of each 128-bit lane (four, starting at its first byte) into
// 32-bit words with the slot's bytes on top (the rest zero); 16-bit slots stay 16-bit, in
// little-endian order.
template <unsigned Width, ByteOrder Order>
constexpr std::array<char, 32> lane_shuffle() {
    constexpr unsigned kOut = Width == 2 ? 2 : 4;
    constexpr unsigned kPerLane = 16 / kOut;
    std::array<char, 32> mask{};
    for (unsigned lane = 0; lane < 2; ++lane) {
        for (unsigned j = 0; j < kPerLane; ++j) {
            for (unsigned b = 0; b < kOut; ++b) {
                char source = static_cast<char>(0x80);
                if (b >= kOut - Width) {
                    const unsigned significance = b - (kOut - Width);
                    const unsigned k =
                        Order == ByteOrder::Little ? significance : Width - 1 - significance;
                    source = static_cast<char>(j * Width + k);
                }
                mask[lane * 16 + j * kOut + b] = source;
            }
        }
    }
    return mask;
}

// 16-bit slots: sixteen a step, as 16-bit integers.
template <ByteOrder Order>
__attribute__((target("avx2"))) void avx2_kernel_16(const std::uint8_t* bytes, std::size_t count,
                                                    unsigned shift, SampleExtremes& extremes) {
    static constexpr std::array<char, 32> kMask = lane_shuffle<2, Order>();
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask.data()));
    __m256i lo = _mm256_set1_epi16(std::numeric_limits<std::int16_t>::max());
    __m256i hi = _mm256_set1_epi16(std::numeric_limits<std::int16_t>::min());
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 2 * i));
        if constexpr (Order == ByteOrder::Big) v = _mm256_shuffle_epi8(v, mask);
        lo = _mm256_min_epi16(lo, v);
        hi = _mm256_max_epi16(hi, v);
    }
    std::int32_t low = extremes.lo;
    std::int32_t high = extremes.hi;
    if (i > 0) {
        alignas(32) std::int16_t los[16];
        alignas(32) std::int16_t his[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(los), lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(his), hi);
        for (unsigned k = 0; k < 16; ++k) {
            low = std::min(low, (std::int32_t{los[k]} * 65536) >> shift);
            high = std::max(high, (std::int32_t{his[k]} * 65536) >> shift);
        }
    }
    for (; i < count; ++i) {
        const std::int32_t x =
            static_cast<std::int32_t>(top_aligned<2, Order>(bytes + 2 * i)) >> shift;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    extremes.lo = low;
    extremes.hi = high;
}

// 24- and 32-bit slots: eight a step, as top-aligned 32-bit words. A 3-byte step's upper lane is
// loaded 16 bytes wide from the fifth sample on, so a step needs 4 × Width + 16 bytes in front of
// it, never reading past the samples given.
template <unsigned Width, ByteOrder Order>
__attribute__((target("avx2"))) void avx2_kernel_32(const std::uint8_t* bytes, std::size_t count,
                                                    unsigned shift, SampleExtremes& extremes) {
    static constexpr std::array<char, 32> kMask = lane_shuffle<Width, Order>();
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask.data()));
    __m256i lo = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m256i hi = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
    std::size_t i = 0;
    for (; (count - i) * Width >= 4 * Width + 16; i += 8) {
        const std::uint8_t* p = bytes + i * Width;
        __m256i v;
        if constexpr (Width == 4) {
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if constexpr (Order == ByteOrder::Big) v = _mm256_shuffle_epi8(v, mask);
        } else {
            v = _mm256_shuffle_epi8(
                _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * Width)), 1),
                mask);
        }
        lo = _mm256_min_epi32(lo, v);
        hi = _mm256_max_epi32(hi, v);
    }
    std::int32_t low = extremes.lo;
    std::int32_t high = extremes.hi;
    if (i > 0) {
        alignas(32) std::int32_t los[8];
        alignas(32) std::int32_t his[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(los), lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(his), hi);
        for (unsigned k = 0; k < 8; ++k) {
            low = std::min(low, los[k] >> shift);
            high = std::max(high, his[k] >> shift);
        }
    }
    for (; i < count; ++i) {
        const std::int32_t x =
            static_cast<std::int32_t>(top_aligned<Width, Order>(bytes + i * Width)) >> shift;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    extremes.lo = low;
    extremes.hi = high;
}

}  // namespace

ExtremesKernel avx2_extremes_kernel(SampleLayout layout) {
    const bool little = layout.order == ByteOrder::Little;
    switch (layout.slot_bytes) {
        case 2:
            return little ? avx2_kernel_16<ByteOrder::Little> : avx2_kernel_16<ByteOrder::Big>;
        case 3:
            return little ? avx2_kernel_32<3, ByteOrder::Little>
                          : avx2_kernel_32<3, ByteOrder::Big>;
        default:
            return little ? avx2_kernel_32<4, ByteOrder::Little>
                          : avx2_kernel_32<4, ByteOrder::Big>;
    }
}

#else

ExtremesKernel avx2_extremes_kernel(SampleLayout layout) {
    return extremes_kernel(layout, KernelPath::Portable);
}

#endif

}  // namespace sondrel
