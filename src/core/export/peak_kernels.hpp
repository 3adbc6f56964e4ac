#pragma once
// The extremes of integer samples as the file stores them, for the album's sample peak: nothing
// but the smallest and largest sample, in one pass over the bytes. A vector version runs where the
// processor has AVX2; both give the same extremes.

#include <cstddef>
#include <cstdint>

#include "core/audio/level_kernels.hpp"
#include "core/audio/sample_unpack.hpp"

namespace sondrel {

// Samples right-aligned to their bits, as unpack_ints gives them. Both start at 0: a peak is never
// below silence.
struct SampleExtremes {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    bool operator==(const SampleExtremes&) const = default;
};

// Takes `count` samples of `layout` from `bytes` into `extremes`: each slot's bytes placed at the
// top of a 32-bit word, shifted right arithmetically by `shift` (32 − significant bits).
using ExtremesKernel = void (*)(const std::uint8_t* bytes, std::size_t count, unsigned shift,
                                SampleExtremes& extremes);

// The kernel for `layout` on `path`; Avx2 must only be asked for where avx2_available() holds.
ExtremesKernel extremes_kernel(SampleLayout layout, KernelPath path);

// The AVX2 kernel for `layout` (defined in its own unit with the AVX2 target).
ExtremesKernel avx2_extremes_kernel(SampleLayout layout);

}  // namespace sondrel
