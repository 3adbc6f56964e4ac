// The AVX2 dither kernels. Only this unit is built for AVX2, so the rest of the program still
// runs on any x86-64; they are called only after avx2_available() said yes. Every operation is one
// the portable conversion does in the same order, or gives the same bits, so the results are the
// same.

#include "core/export/dither.hpp"
#include "core/util/assert.hpp"

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include <type_traits>

namespace sondrel {
namespace {

#define SONDREL_LANES __attribute__((always_inline)) inline

// Four generator states, one per lane.
SONDREL_LANES __m256i step(__m256i s) {
    s = _mm256_xor_si256(s, _mm256_srli_epi64(s, 12));
    s = _mm256_xor_si256(s, _mm256_slli_epi64(s, 25));
    return _mm256_xor_si256(s, _mm256_srli_epi64(s, 27));
}

// AVX2 has neither a 64-bit product nor a conversion of 64-bit integers to doubles.

// The low 64 bits of s × kDitherMultiplier from 32 × 32-bit products.
SONDREL_LANES __m256i times_multiplier(__m256i s) {
    const __m256i low = _mm256_set1_epi64x(static_cast<long long>(kDitherMultiplier & 0xFFFFFFFF));
    const __m256i high = _mm256_set1_epi64x(static_cast<long long>(kDitherMultiplier >> 32));
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(s, 32), low),
                                           _mm256_mul_epu32(s, high));
    return _mm256_add_epi64(_mm256_mul_epu32(s, low), _mm256_slli_epi64(cross, 32));
}

// (output >> 11) × 2^-53 − 0.5, exactly: the top 52 bits become the fraction of a double in
// [1, 2), from which 1.5 is taken; the 53rd bit adds 2^-53. Each step is exact.
SONDREL_LANES __m256d uniform_half(__m256i output) {
    const __m256i one_bits = _mm256_set1_epi64x(0x3FF0000000000000LL);
    const __m256i bit = _mm256_set1_epi64x(1LL << 11);
    const __m256d fraction =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(output, 12), one_bits));
    const __m256d top = _mm256_sub_pd(fraction, _mm256_set1_pd(1.5));
    const __m256i has_bit = _mm256_cmpeq_epi64(_mm256_and_si256(output, bit), bit);
    const __m256d last = _mm256_and_pd(_mm256_castsi256_pd(has_bit), _mm256_set1_pd(0x1p-53));
    return _mm256_add_pd(top, last);
}

// The noise of the next sample of four streams: two outputs, the second's value plus the first's.
SONDREL_LANES __m256d noise(__m256i& state) {
    state = step(state);
    const __m256d first = uniform_half(times_multiplier(state));
    state = step(state);
    return _mm256_add_pd(uniform_half(times_multiplier(state)), first);
}

SONDREL_LANES __m256d load4(const std::int32_t* p) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
SONDREL_LANES __m256d load4(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}
SONDREL_LANES __m256d load4(const Le16* p) {
    return _mm256_cvtepi32_pd(
        _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Gain, noise, rounding half away from zero, clamping, NaN to 0, for four consecutive samples.
// Rounding adds the largest double below one half, with v's sign, and truncates: whatever v, that
// gives the integer the portable rounding gives. The bounds are whole numbers, so clamping before
// the truncation gives what clamping after it would, and the conversion itself truncates.
// max(min, r) and min(max, r) keep a NaN r; only a float sample can make one (the factor is
// finite), and it becomes 0.
template <typename Sample>
SONDREL_LANES __m128i convert4(__m256d x, __m256d noise4, __m256d factor, __m256d min,
                               __m256d max) {
    const __m256d v = _mm256_add_pd(noise4, _mm256_mul_pd(factor, x));
    const __m256d sign = _mm256_and_pd(v, _mm256_set1_pd(-0.0));
    const __m256d almost_half = _mm256_or_pd(sign, _mm256_set1_pd(0x1.fffffffffffffp-2));
    __m256d r = _mm256_add_pd(v, almost_half);
    r = _mm256_min_pd(max, _mm256_max_pd(min, r));
    if constexpr (std::is_same_v<Sample, float>)
        r = _mm256_andnot_pd(_mm256_cmp_pd(r, r, _CMP_UNORD_Q), r);
    return _mm256_cvttpd_epi32(r);
}

// Sixteen streams in four vectors. Four rows of noise (four consecutive samples of every stream)
// are made for all four vectors at once, their chains of steps being independent; then each
// vector's 4 × 4 block is transposed so that every stream converts four consecutive samples with
// plain loads and stores.
template <typename Sample>
void kernel(const Sample* in, std::int32_t* out, std::size_t length, DitherRange range,
            std::uint64_t* states) {
    static_assert(kAvx2DitherStreams == 16);
    constexpr std::size_t kVectors = 4;
    __m256i state[kVectors];
    for (std::size_t g = 0; g < kVectors; ++g)
        state[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + 4 * g));
    const __m256d factor = _mm256_set1_pd(range.factor);
    const __m256d min = _mm256_set1_pd(range.min);
    const __m256d max = _mm256_set1_pd(range.max);

    for (std::size_t j = 0; j < length; j += 4) {
        __m256d rows[kVectors][4];
#pragma GCC unroll 4
        for (std::size_t r = 0; r < 4; ++r) {
#pragma GCC unroll 4
            for (std::size_t g = 0; g < kVectors; ++g) rows[g][r] = noise(state[g]);
        }
#pragma GCC unroll 4
        for (std::size_t g = 0; g < kVectors; ++g) {
            const __m256d* r = rows[g];
            const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
            const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
            const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
            const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
            const __m256d lanes[4] = {
                _mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
                _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
#pragma GCC unroll 4
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const std::size_t at = (4 * g + lane) * length + j;
                const __m128i converted =
                    convert4<Sample>(load4(in + at), lanes[lane], factor, min, max);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), converted);
            }
        }
    }
    for (std::size_t g = 0; g < kVectors; ++g)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + 4 * g), state[g]);
}

#undef SONDREL_LANES

}  // namespace

void avx2_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                      DitherRange range, std::uint64_t* states) {
    kernel(in, out, length, range, states);
}

void avx2_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                        std::uint64_t* states) {
    kernel(in, out, length, range, states);
}

void avx2_dither_le16(const Le16* in, std::int32_t* out, std::size_t length, DitherRange range,
                      std::uint64_t* states) {
    kernel(in, out, length, range, states);
}

}  // namespace sondrel

#pragma GCC pop_options

#else

namespace sondrel {

// best_kernel_path() is Portable off x86-64, so these are never reached.
void avx2_dither_ints(const std::int32_t*, std::int32_t*, std::size_t, DitherRange,
                      std::uint64_t*) {
    internal_assertion("the AVX2 dither runs only on x86-64");
}
void avx2_dither_floats(const float*, std::int32_t*, std::size_t, DitherRange, std::uint64_t*) {
    internal_assertion("the AVX2 dither runs only on x86-64");
}
void avx2_dither_le16(const Le16*, std::int32_t*, std::size_t, DitherRange, std::uint64_t*) {
    internal_assertion("the AVX2 dither runs only on x86-64");
}

}  // namespace sondrel

#endif
