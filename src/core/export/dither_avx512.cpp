// The dither kernels for processors with AVX-512 (F, DQ and VL), on the same four-lane vectors as
// the AVX2 ones: the generator's 64-bit product and the conversion of its output to a double are
// single instructions here. Called only after avx512_dither_available() said yes; the results are
// the same bits as the portable conversion's.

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
#include "core/export/dither_lanes.hpp"

namespace sondrel {
namespace {

struct Avx512Ops {
    SONDREL_LANES static __m256i times_multiplier(__m256i s) {
        return _mm256_mullo_epi64(s, _mm256_set1_epi64x(static_cast<long long>(kDitherMultiplier)));
    }

    // (output >> 11) × 2^-53 − 0.5: the 53-bit integer converts exactly, and both steps after it
    // are exact.
    SONDREL_LANES static __m256d uniform_half(__m256i output) {
        const __m256d whole = _mm256_cvtepu64_pd(_mm256_srli_epi64(output, 11));
        return _mm256_sub_pd(_mm256_mul_pd(whole, _mm256_set1_pd(0x1p-53)), _mm256_set1_pd(0.5));
    }
};

}  // namespace

void avx512_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                        DitherRange range, std::uint64_t* states) {
    kernel<Avx512Ops>(in, out, length, range, states);
}

void avx512_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                          std::uint64_t* states) {
    kernel<Avx512Ops>(in, out, length, range, states);
}

}  // namespace sondrel

#undef SONDREL_LANES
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
