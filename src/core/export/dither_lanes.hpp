#pragma once
// The vector dither kernel the AVX2 and AVX-512 units share: sixteen streams in four vectors of
// four lanes. Each unit includes this after switching its instruction set on, and gives the two
// steps the sets do differently as `Ops`: the 64-bit product with the generator's multiplier and
// the turning of an output into uniform noise. Everything here has internal linkage, so each unit
// keeps its own copy, built for its own instruction set.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/export/dither.hpp"

// Inlined into the kernel, so built for the including unit's instruction set; the unit undefines
// it.
#define SONDREL_LANES __attribute__((always_inline)) inline

namespace sondrel {
namespace {

// Four generator states, one per lane.
SONDREL_LANES __m256i step(__m256i s) {
    s = _mm256_xor_si256(s, _mm256_srli_epi64(s, 12));
    s = _mm256_xor_si256(s, _mm256_slli_epi64(s, 25));
    return _mm256_xor_si256(s, _mm256_srli_epi64(s, 27));
}

// The noise of the next sample of four streams: two outputs, the second's value plus the first's.
template <typename Ops>
SONDREL_LANES __m256d noise(__m256i& state) {
    state = step(state);
    const __m256d u1 = Ops::uniform_half(Ops::times_multiplier(state));
    state = step(state);
    const __m256d u2 = Ops::uniform_half(Ops::times_multiplier(state));
    return _mm256_add_pd(u2, u1);
}

SONDREL_LANES __m256d load4(const std::int32_t* p) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
SONDREL_LANES __m256d load4(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Gain, noise, rounding half away from zero, clamping, NaN to 0, for four consecutive samples.
// Rounding adds the largest double below one half, with v's sign, and truncates: whatever v, that
// gives the integer the portable rounding gives (only the sign of a zero may differ, which the
// conversion to an integer drops).
SONDREL_LANES __m128i convert4(__m256d x, __m256d noise4, __m256d factor, __m256d min,
                               __m256d max) {
    const __m256d v = _mm256_add_pd(noise4, _mm256_mul_pd(factor, x));
    const __m256d sign = _mm256_and_pd(v, _mm256_set1_pd(-0.0));
    const __m256d almost_half = _mm256_or_pd(sign, _mm256_set1_pd(0x1.fffffffffffffp-2));
    __m256d r =
        _mm256_round_pd(_mm256_add_pd(v, almost_half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    r = _mm256_blendv_pd(r, min, _mm256_cmp_pd(r, min, _CMP_LT_OQ));
    r = _mm256_blendv_pd(r, max, _mm256_cmp_pd(r, max, _CMP_GT_OQ));
    r = _mm256_andnot_pd(_mm256_cmp_pd(r, r, _CMP_UNORD_Q), r);
    return _mm256_cvttpd_epi32(r);
}

// Sixteen streams in four vectors. Four rows of noise (four consecutive samples of every stream)
// are made, then each vector's 4 × 4 block is transposed so that every stream converts four
// consecutive samples with plain loads and stores.
template <typename Ops, typename Sample>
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
        for (std::size_t g = 0; g < kVectors; ++g) {
            const __m256d r0 = noise<Ops>(state[g]);
            const __m256d r1 = noise<Ops>(state[g]);
            const __m256d r2 = noise<Ops>(state[g]);
            const __m256d r3 = noise<Ops>(state[g]);
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
            const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
            const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
            const __m256d lanes[4] = {
                _mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
                _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const std::size_t at = (4 * g + lane) * length + j;
                const __m128i converted = convert4(load4(in + at), lanes[lane], factor, min, max);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), converted);
            }
        }
    }
    for (std::size_t g = 0; g < kVectors; ++g)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + 4 * g), state[g]);
}

}  // namespace
}  // namespace sondrel
