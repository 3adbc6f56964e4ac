// The AVX2 level kernels. Only these functions carry the AVX2 target, so the rest of the program
// still runs on any x86-64; they are called only after avx2_available() said yes.

#include "core/audio/level_kernels.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#endif

namespace sondrel {

#if defined(__x86_64__)
namespace {

// Byte shuffle that turns four packed slots of one 128-bit lane into four 32-bit words with the
// slot's bytes on top (the rest zero), so one arithmetic shift right-aligns and sign-extends.
template <unsigned Width, ByteOrder Order>
constexpr std::array<char, 32> lane_shuffle() {
    std::array<char, 32> mask{};
    for (unsigned lane = 0; lane < 2; ++lane) {
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned b = 0; b < 4; ++b) {
                char source = static_cast<char>(0x80);
                if (b >= 4 - Width) {
                    const unsigned significance = b - (4 - Width);
                    const unsigned k =
                        Order == ByteOrder::Little ? significance : Width - 1 - significance;
                    source = static_cast<char>(j * Width + k);
                }
                mask[lane * 16 + j * 4 + b] = source;
            }
        }
    }
    return mask;
}

template <unsigned Width, ByteOrder Order>
std::int32_t scalar_sample(const std::uint8_t* b, unsigned shift) {
    std::uint32_t word = 0;
    for (unsigned k = 0; k < Width; ++k) {
        const unsigned significance = Order == ByteOrder::Little ? k : Width - 1 - k;
        word |= std::uint32_t{b[k]} << (8 * (4 - Width + significance));
    }
    return static_cast<std::int32_t>(word) >> shift;
}

// Eight samples from `p`, right-aligned and sign-extended: the upper lane is loaded 16 bytes wide
// from the fifth sample on, so a step needs 4 × Width + 16 bytes in front of it.
template <unsigned Width>
__attribute__((target("avx2"), always_inline)) inline __m256i load_eight(const std::uint8_t* p,
                                                                         __m256i mask,
                                                                         __m128i shift_count) {
    const __m256i raw = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * Width)), 1);
    return _mm256_sra_epi32(_mm256_shuffle_epi8(raw, mask), shift_count);
}

// Aligned to a cache line so that the hot loop keeps its place whatever else the program holds:
// the same loop shifted by 16 bytes by an unrelated change measured 15 % slower.
template <unsigned Width, ByteOrder Order>
__attribute__((target("avx2"), aligned(64))) void avx2_kernel(const std::uint8_t* bytes,
                                                              std::size_t count, unsigned shift,
                                                              IntLevels& levels) {
    static constexpr std::array<char, 32> kMask = lane_shuffle<Width, Order>();
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask.data()));
    const __m128i shift_count = _mm_cvtsi32_si128(static_cast<int>(shift));
    __m256i sum_even = _mm256_setzero_si256();
    __m256i sum_odd = _mm256_setzero_si256();
    __m256i lo = _mm256_set1_epi32(levels.lo);
    __m256i hi = _mm256_set1_epi32(levels.hi);

    // A step takes eight samples (see load_eight), never reading past the samples given.
    std::size_t i = 0;
    while ((count - i) * Width >= 4 * Width + 16) {
        const __m256i v = load_eight<Width>(bytes + i * Width, mask, shift_count);
        // Signed 32 × 32 → 64-bit products of the even and the odd samples.
        sum_even = _mm256_add_epi64(sum_even, _mm256_mul_epi32(v, v));
        const __m256i odd = _mm256_srli_epi64(v, 32);
        sum_odd = _mm256_add_epi64(sum_odd, _mm256_mul_epi32(odd, odd));
        lo = _mm256_min_epi32(lo, v);
        hi = _mm256_max_epi32(hi, v);
        i += 8;
    }

    alignas(32) std::uint64_t sums[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), _mm256_add_epi64(sum_even, sum_odd));
    alignas(32) std::int32_t los[8];
    alignas(32) std::int32_t his[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(los), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(his), hi);
    std::uint64_t sum = levels.sum_squares + sums[0] + sums[1] + sums[2] + sums[3];
    std::int32_t low = levels.lo;
    std::int32_t high = levels.hi;
    for (unsigned k = 0; k < 8; ++k) {
        low = los[k] < low ? los[k] : low;
        high = his[k] > high ? his[k] : high;
    }
    for (; i < count; ++i) {
        const std::int32_t x = scalar_sample<Width, Order>(bytes + i * Width, shift);
        sum += static_cast<std::uint64_t>(std::int64_t{x} * x);
        low = x < low ? x : low;
        high = x > high ? x : high;
    }
    levels.sum_squares = sum;
    levels.lo = low;
    levels.hi = high;
}

template <unsigned Width, ByteOrder Order>
__attribute__((target("avx2"))) void avx2_unpack(const std::uint8_t* bytes, std::int32_t* out,
                                                 std::size_t count, unsigned shift) {
    static constexpr std::array<char, 32> kMask = lane_shuffle<Width, Order>();
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask.data()));
    const __m128i shift_count = _mm_cvtsi32_si128(static_cast<int>(shift));
    // Steps of eight samples loaded as in avx2_kernel, never reading past the samples given.
    std::size_t i = 0;
    while ((count - i) * Width >= 4 * Width + 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            load_eight<Width>(bytes + i * Width, mask, shift_count));
        i += 8;
    }
    for (; i < count; ++i) out[i] = scalar_sample<Width, Order>(bytes + i * Width, shift);
}

struct Avx2Kernels {
    template <unsigned Width, ByteOrder Order>
    static constexpr IntLevelKernel of = avx2_kernel<Width, Order>;
};

struct Avx2Unpacks {
    template <unsigned Width, ByteOrder Order>
    static constexpr UnpackKernel of = avx2_unpack<Width, Order>;
};

}  // namespace

UnpackKernel avx2_unpack_kernel(SampleLayout layout) {
    return kernel_for_layout<Avx2Unpacks>(layout);
}

IntLevelKernel avx2_int_level_kernel(SampleLayout layout) {
    return kernel_for_layout<Avx2Kernels>(layout);
}

#else

IntLevelKernel avx2_int_level_kernel(SampleLayout layout) {
    return int_level_kernel(layout, KernelPath::Portable);
}

UnpackKernel avx2_unpack_kernel(SampleLayout layout) {
    return unpack_kernel(layout, KernelPath::Portable);
}

#endif

}  // namespace sondrel
