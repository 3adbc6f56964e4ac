// The dither kernels for processors with AVX-512 (F, DQ and VL): eight-lane vectors, and the
// generator's 64-bit product and the conversion of its output to a double are single instructions.
// Called only after avx512_dither_available() said yes; the results are the same bits as the
// portable conversion's.

// g++ 12's AVX-512 headers start some results from an undefined vector, which its optimiser then
// reports as maybe uninitialised; the warning is off for this unit, before any header is read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "core/export/dither.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

bool avx512_dither_available() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

}  // namespace sondrel

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")
#include <immintrin.h>

#include <type_traits>

namespace sondrel {
namespace {

#define SONDREL_LANES __attribute__((always_inline)) inline

// Eight generator states, one per lane.
SONDREL_LANES __m512i step(__m512i s) {
    s = _mm512_xor_si512(s, _mm512_srli_epi64(s, 12));
    s = _mm512_xor_si512(s, _mm512_slli_epi64(s, 25));
    return _mm512_xor_si512(s, _mm512_srli_epi64(s, 27));
}

// The noise of the next sample of eight streams, from two outputs a and b:
// (b >> 11) × 2^-53 − 0.5 plus (a >> 11) × 2^-53 − 0.5. Each term is a whole multiple of 2^-53
// of at most one half, so their sum is one of at most 1, ((a >> 11) + (b >> 11) − 2^53) × 2^-53:
// a double holds it exactly, as the portable pass's rounded sum is therefore the same value.
SONDREL_LANES __m512d noise(__m512i& state) {
    const __m512i multiplier = _mm512_set1_epi64(static_cast<long long>(kDitherMultiplier));
    state = step(state);
    const __m512i a = _mm512_mullo_epi64(state, multiplier);
    state = step(state);
    const __m512i b = _mm512_mullo_epi64(state, multiplier);
    const __m512i sum = _mm512_add_epi64(_mm512_srli_epi64(a, 11), _mm512_srli_epi64(b, 11));
    const __m512i centred = _mm512_sub_epi64(sum, _mm512_set1_epi64(1LL << 53));
    return _mm512_mul_pd(_mm512_cvtepi64_pd(centred), _mm512_set1_pd(0x1p-53));
}

SONDREL_LANES __m512d load8(const std::int32_t* p) {
    return _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
SONDREL_LANES __m512d load8(const float* p) {
    return _mm512_cvtps_pd(_mm256_loadu_ps(p));
}

// Gain, noise, rounding half away from zero, clamping, NaN to 0, for eight consecutive samples.
// Rounding adds the largest double below one half, with v's sign, and truncates: whatever v, that
// gives the integer the portable rounding gives. The bounds are whole numbers, so clamping before
// the truncation gives what clamping after it would, and the conversion itself truncates.
// max(min, r) and min(max, r) keep a NaN r; only a float sample can make one (the factor is
// finite), and it becomes 0.
template <typename Sample>
SONDREL_LANES __m256i convert8(__m512d x, __m512d noise8, __m512d factor, __m512d min,
                               __m512d max) {
    const __m512d v = _mm512_add_pd(noise8, _mm512_mul_pd(factor, x));
    const __m512d sign = _mm512_and_pd(v, _mm512_set1_pd(-0.0));
    const __m512d almost_half = _mm512_or_pd(sign, _mm512_set1_pd(0x1.fffffffffffffp-2));
    __m512d r = _mm512_add_pd(v, almost_half);
    r = _mm512_min_pd(max, _mm512_max_pd(min, r));
    if constexpr (std::is_same_v<Sample, float>)
        r = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(r, r, _CMP_ORD_Q), r);
    return _mm512_cvttpd_epi32(r);
}

// Lanes of 128 bits taken from a (the first two) and b (the last two): lanes 0 and 2 of each, or 1
// and 3.
constexpr int kEvenLanes = 0x88;
constexpr int kOddLanes = 0xDD;

// Rows of eight streams' noise in, each stream's eight values out: rows[i] holds sample i of
// every stream; afterwards rows[k] holds stream k's samples, in order.
SONDREL_LANES void transpose8(__m512d rows[8]) {
    __m512d t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_pd(rows[i], rows[i + 1]);      // streams 0, 2, 4, 6
        t[i + 1] = _mm512_unpackhi_pd(rows[i], rows[i + 1]);  // streams 1, 3, 5, 7
    }
    // u[q] and u[q + 4] hold rows 0-3 and 4-7 of streams q' and q' + 4, q' = 0, 2, 1, 3.
    __m512d u[8];
    for (int half = 0; half < 8; half += 4) {
        u[half + 0] = _mm512_shuffle_f64x2(t[half + 0], t[half + 2], kEvenLanes);
        u[half + 1] = _mm512_shuffle_f64x2(t[half + 0], t[half + 2], kOddLanes);
        u[half + 2] = _mm512_shuffle_f64x2(t[half + 1], t[half + 3], kEvenLanes);
        u[half + 3] = _mm512_shuffle_f64x2(t[half + 1], t[half + 3], kOddLanes);
    }
    constexpr int kStreamOf[4] = {0, 2, 1, 3};
    for (int q = 0; q < 4; ++q) {
        rows[kStreamOf[q]] = _mm512_shuffle_f64x2(u[q], u[q + 4], kEvenLanes);
        rows[kStreamOf[q] + 4] = _mm512_shuffle_f64x2(u[q], u[q + 4], kOddLanes);
    }
}

// Sixteen streams in two vectors of eight lanes. Eight rows of noise (eight consecutive samples of
// every stream) are made for both vectors at once, their chains of steps being independent; then
// each vector's 8 × 8 block is transposed so that every stream converts eight consecutive samples
// with plain loads and stores.
template <typename Sample>
void kernel(const Sample* in, std::int32_t* out, std::size_t length, DitherRange range,
            std::uint64_t* states) {
    static_assert(kAvx512DitherStreams == 16);
    constexpr std::size_t kVectors = 2;
    __m512i state[kVectors];
    for (std::size_t g = 0; g < kVectors; ++g) state[g] = _mm512_loadu_si512(states + 8 * g);
    const __m512d factor = _mm512_set1_pd(range.factor);
    const __m512d min = _mm512_set1_pd(range.min);
    const __m512d max = _mm512_set1_pd(range.max);

    for (std::size_t j = 0; j < length; j += 8) {
        __m512d rows[kVectors][8];
#pragma GCC unroll 8
        for (std::size_t r = 0; r < 8; ++r) {
#pragma GCC unroll 2
            for (std::size_t g = 0; g < kVectors; ++g) rows[g][r] = noise(state[g]);
        }
#pragma GCC unroll 2
        for (std::size_t g = 0; g < kVectors; ++g) {
            transpose8(rows[g]);
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < 8; ++lane) {
                const std::size_t at = (8 * g + lane) * length + j;
                const __m256i converted =
                    convert8<Sample>(load8(in + at), rows[g][lane], factor, min, max);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), converted);
            }
        }
    }
    for (std::size_t g = 0; g < kVectors; ++g) _mm512_storeu_si512(states + 8 * g, state[g]);
}

#undef SONDREL_LANES

}  // namespace

void avx512_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                        DitherRange range, std::uint64_t* states) {
    kernel(in, out, length, range, states);
}

void avx512_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                          std::uint64_t* states) {
    kernel(in, out, length, range, states);
}

}  // namespace sondrel

#pragma GCC pop_options

#else

namespace sondrel {

// avx512_dither_available() is false off x86-64, so these are never reached.
void avx512_dither_ints(const std::int32_t*, std::int32_t*, std::size_t, DitherRange,
                        std::uint64_t*) {
    internal_assertion("the AVX-512 dither runs only on x86-64");
}
void avx512_dither_floats(const float*, std::int32_t*, std::size_t, DitherRange, std::uint64_t*) {
    internal_assertion("the AVX-512 dither runs only on x86-64");
}

}  // namespace sondrel

#endif
