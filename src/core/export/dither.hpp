#pragma once
// The TPDF dither of integer track samples: gain, two xorshift64* outputs as triangular noise,
// rounding half away from zero and clamping, in one pass per block. A vector version runs where
// the processor has AVX2 (on eight-lane vectors where it has AVX-512 too); all give every sample
// and the generator's final state exactly as one plain pass in sample order would.

#include <cstddef>
#include <cstdint>

#include "core/audio/level_kernels.hpp"

namespace sondrel {

// One step of the generator's state (its output is the state times kDitherMultiplier).
inline std::uint64_t dither_step(std::uint64_t s) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s;
}

inline constexpr std::uint64_t kDitherMultiplier = 0x2545F4914F6CDD1DULL;

// The state `steps` steps after `state`, without taking them one by one.
std::uint64_t dither_jump(std::uint64_t state, std::uint64_t steps);

struct DitherRange {
    double factor = 1.0;  // multiplies each sample before the noise is added
    double min = 0.0;     // clamp bounds of the target width
    double max = 0.0;
};

// A 16-bit little-endian sample as a file stores it.
struct Le16 {
    std::uint8_t bytes[2];
};

// Converts `count` samples; `out` may alias `in` (not for Le16 samples). `state` ends where a
// plain pass would leave it.
void dither_le16(const Le16* in, std::int32_t* out, std::size_t count, DitherRange range,
                 std::uint64_t& state, KernelPath path);
void dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t count, DitherRange range,
                 std::uint64_t& state, KernelPath path);
void dither_floats(const float* in, std::int32_t* out, std::size_t count, DitherRange range,
                   std::uint64_t& state, KernelPath path);

// Each vector kernel converts its number of streams of stretches of `length` samples each (a
// multiple of 4), stretch k from `states[k]`, which it advances. The factor must be finite.
//
// AVX2 (its own unit, with the AVX2 target): four vectors of four lanes.
inline constexpr std::size_t kAvx2DitherStreams = 16;
void avx2_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                      DitherRange range, std::uint64_t* states);
void avx2_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                        std::uint64_t* states);
void avx2_dither_le16(const Le16* in, std::int32_t* out, std::size_t length, DitherRange range,
                      std::uint64_t* states);

// AVX-512 F, DQ and VL (their own unit): four vectors of eight lanes, taken on the AVX2 path where
// avx512_dither_available() holds.
inline constexpr std::size_t kAvx512DitherStreams = 32;
bool avx512_dither_available();
void avx512_dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t length,
                        DitherRange range, std::uint64_t* states);
void avx512_dither_floats(const float* in, std::int32_t* out, std::size_t length, DitherRange range,
                          std::uint64_t* states);
void avx512_dither_le16(const Le16* in, std::int32_t* out, std::size_t length, DitherRange range,
                        std::uint64_t* states);

}  // namespace sondrel
