// The AVX2 dither kernels. Only this unit is built for AVX2, so the rest of the program still
// runs on any x86-64; they are called only after avx2_available() said yes. Every operation is one
// the portable conversion does in the same order, so the results are the same bits.

#include "core/export/dither.hpp"
#include "core/util/assert.hpp"

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2")
#include "core/export/dither_lanes.hpp"

namespace sondrel {
namespace {

// AVX2 has neither a 64-bit product nor a conversion of 64-bit integers to doubles.
struct Avx2Ops {
    // The low 64 bits of s × kDitherMultiplier from 32 × 32-bit products.
    SONDREL_LANES static __m256i times_multiplier(__m256i s) {
        const __m256i low =
            _mm256_set1_epi64x(static_cast<long long>(kDitherMultiplier & 0xFFFFFFFF));
        const __m256i high = _mm256_set1_epi64x(static_cast<long long>(kDitherMultiplier >> 32));
        const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(s, 32), low),
                                               _mm256_mul_epu32(s, high));
        return _mm256_add_epi64(_mm256_mul_epu32(s, low), _mm256_slli_epi64(cross, 32));
    }

    // (output >> 11) × 2^-53 − 0.5, exactly: the top 52 bits become the fraction of a double in
    // [1, 2), from which 1.5 is taken; the 53rd bit adds 2^-53. Each step is exact.
    SONDREL_LANES static __m256d uniform_half(__m256i output) {
        const __m256i one_bits = _mm256_set1_epi64x(0x3FF0000000000000LL);
        const __m256i bit = _mm256_set1_epi64x(1LL << 11);
        const __m256d fraction =
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(output, 12), one_bits));
        const __m256d top = _mm256_sub_pd(fraction, _mm256_set1_pd(1.5));
        const __m256i has_bit = _mm256_cmpeq_epi64(_mm256_and_si256(output, bit), bit);
        const __m256d last = _mm256_and_pd(_mm256_castsi256_pd(has_bit), _mm256_set1_pd(0x1p-53));
        return _mm256_add_pd(top, last);
    }
};

}  // namespace

void avx2_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                      DitherRange range, std::uint64_t* states) {
    kernel<Avx2Ops>(in, out, length, range, states);
}

void avx2_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                        std::uint64_t* states) {
    kernel<Avx2Ops>(in, out, length, range, states);
}

}  // namespace sondrel

#undef SONDREL_LANES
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

}  // namespace sondrel

#endif
