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
// of at most one half, so their sum is one of at most 1, ((a >> 11) + (b >> 11) − 2^53) × 2^-53,
// which a double holds exactly: the portable pass's rounded sum is this same value.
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

// Gain, noise, rounding half away from zero, clamping, NaN to 0, for eight samples.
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

// Two streams' four samples side by side: stream a's in the low half, stream b's in the high.
SONDREL_LANES __m512d load_pair(const std::int32_t* a, const std::int32_t* b) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return _mm512_cvtepi32_pd(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
}
SONDREL_LANES __m512d load_pair(const float* a, const float* b) {
    return _mm512_cvtps_pd(
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1));
}

SONDREL_LANES __m512d load_pair(const Le16* a, const Le16* b) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
    return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(_mm_unpacklo_epi64(low, high)));
}

SONDREL_LANES void store_pair(std::int32_t* a, std::int32_t* b, __m256i converted) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(converted));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm256_extracti128_si256(converted, 1));
}

// Thirty-two streams in four vectors of eight lanes. A generator's steps depend on each other,
// each taking a few cycles, so four independent vectors keep the processor busy where fewer would
// leave it waiting. Four rows of noise (four consecutive samples of every stream) are made for all
// four vectors at once; then each vector's rows are rearranged so that every stream converts its
// four consecutive samples, two streams to a vector, with plain loads and stores.
template <typename Sample>
void kernel(const Sample* in, std::int32_t* out, std::size_t length, DitherRange range,
            std::uint64_t* states) {
    static_assert(kAvx512DitherStreams == 32);
    constexpr std::size_t kVectors = 4;
    __m512i state[kVectors];
    for (std::size_t g = 0; g < kVectors; ++g) state[g] = _mm512_loadu_si512(states + 8 * g);
    const __m512d factor = _mm512_set1_pd(range.factor);
    const __m512d min = _mm512_set1_pd(range.min);
    const __m512d max = _mm512_set1_pd(range.max);
    // After pairing rows 0 and 1 and rows 2 and 3 lane by lane (even lanes in one vector, odd in
    // the other), these pick the four samples of lanes 0 and 2 of such a vector, or of 4 and 6.
    const __m512i low_lanes = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i high_lanes = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    // The first stream of each pair within its vector; the second is two lanes on.
    constexpr std::size_t kFirst[4] = {0, 4, 1, 5};

    for (std::size_t j = 0; j < length; j += 4) {
        __m512d rows[kVectors][4];
#pragma GCC unroll 4
        for (std::size_t r = 0; r < 4; ++r) {
#pragma GCC unroll 4
            for (std::size_t g = 0; g < kVectors; ++g) rows[g][r] = noise(state[g]);
        }
#pragma GCC unroll 4
        for (std::size_t g = 0; g < kVectors; ++g) {
            const __m512d* r = rows[g];
            const __m512d even01 = _mm512_unpacklo_pd(r[0], r[1]);
            const __m512d odd01 = _mm512_unpackhi_pd(r[0], r[1]);
            const __m512d even23 = _mm512_unpacklo_pd(r[2], r[3]);
            const __m512d odd23 = _mm512_unpackhi_pd(r[2], r[3]);
            const __m512d pairs[4] = {_mm512_permutex2var_pd(even01, low_lanes, even23),
                                      _mm512_permutex2var_pd(even01, high_lanes, even23),
                                      _mm512_permutex2var_pd(odd01, low_lanes, odd23),
                                      _mm512_permutex2var_pd(odd01, high_lanes, odd23)};
#pragma GCC unroll 4
            for (std::size_t p = 0; p < 4; ++p) {
                const std::size_t a = (8 * g + kFirst[p]) * length + j;
                const std::size_t b = a + 2 * length;
                const __m256i converted =
                    convert8<Sample>(load_pair(in + a, in + b), pairs[p], factor, min, max);
                store_pair(out + a, out + b, converted);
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

void avx512_dither_le16(const Le16* in, std::int32_t* out, std::size_t length, DitherRange range,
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
void avx512_dither_le16(const Le16*, std::int32_t*, std::size_t, DitherRange, std::uint64_t*) {
    internal_assertion("the AVX-512 dither runs only on x86-64");
}

}  // namespace sondrel

#endif
