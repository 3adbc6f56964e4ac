#pragma once
// The inner loop of the level envelope over integer samples as the file stores them: unpacking,
// the sum of squares and the extremes in one pass; and the unpacking alone, for the stretches read
// around gaps. A vector version runs where the processor has AVX2; the portable one everywhere
// else. Both give exactly the same results: they are integers.

#include <cstddef>
#include <cstdint>

#include "core/audio/sample_unpack.hpp"

namespace sondrel {

// Running figures over integer samples right-aligned to their bits. A window of 1920 stereo
// frames of 24-bit samples sums to under 2^58, so the sum is exact.
struct IntLevels {
    std::uint64_t sum_squares = 0;
    std::int32_t lo = 0;  // starts at 0: the peak is never below silence
    std::int32_t hi = 0;
};

enum class KernelPath { Portable, Avx2 };

// Adds `count` samples of `layout` from `bytes` to `levels`: each slot's bytes placed at the top of
// a 32-bit word, shifted right arithmetically by `shift` (32 − significant bits), as unpack_ints
// gives them.
using IntLevelKernel = void (*)(const std::uint8_t* bytes, std::size_t count, unsigned shift,
                                IntLevels& levels);

// The kernel for `layout` on `path`; Avx2 must only be asked for where avx2_available() holds.
IntLevelKernel int_level_kernel(SampleLayout layout, KernelPath path);

// Whether this processor (and its operating system) runs AVX2 code.
bool avx2_available();

// Avx2 where available, else Portable.
KernelPath best_kernel_path();

// The AVX2 kernel for `layout` (defined in its own unit with the AVX2 target).
IntLevelKernel avx2_int_level_kernel(SampleLayout layout);

// Unpacks `count` samples of a layout from `bytes` to `out`, each shifted as above: the integers
// unpack_ints gives.
using UnpackKernel = void (*)(const std::uint8_t* bytes, std::int32_t* out, std::size_t count,
                              unsigned shift);

// The unpacking for `layout` on `path`, under the same rule as int_level_kernel.
UnpackKernel unpack_kernel(SampleLayout layout, KernelPath path);

// The AVX2 unpacking for `layout`.
UnpackKernel avx2_unpack_kernel(SampleLayout layout);

// The instance of a family of kernels for a layout's slot (2, 3 or else 4 bytes) and byte order:
// `Family::of<Width, Order>` names each.
template <typename Family>
auto kernel_for_layout(SampleLayout layout) {
    const bool little = layout.order == ByteOrder::Little;
    switch (layout.slot_bytes) {
        case 2:
            return little ? Family::template of<2, ByteOrder::Little>
                          : Family::template of<2, ByteOrder::Big>;
        case 3:
            return little ? Family::template of<3, ByteOrder::Little>
                          : Family::template of<3, ByteOrder::Big>;
        default:
            return little ? Family::template of<4, ByteOrder::Little>
                          : Family::template of<4, ByteOrder::Big>;
    }
}

}  // namespace sondrel
