/*
 * Chooses the function that measures or unpacks integer samples of a given layout, and supplies
 * the portable versions, both built on unpack_ints. The AVX2 path is handed on to the avx2_
 * functions; the portable one goes through kernel_for_layout, which picks a template instance by
 * slot width and byte order. A kernel keeps no state of its own: the running figures live in the
 * caller's IntLevels.
 */
#include "core/audio/level_kernels.hpp"

#include <algorithm>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Unpacks a short stretch into a buffer that stays in the first-level cache, then sums it; the
// plain loop over 32-bit integers is one the compiler vectorises for any target.
template <unsigned Width, ByteOrder Order>
void portable_kernel(const std::uint8_t* bytes, std::size_t count, unsigned shift,
                     IntLevels& levels) {
    constexpr std::size_t kChunk = 512;
    std::int32_t samples[kChunk];
    // Starting from the figures already in `levels` lets a long stretch be measured over several
    // calls.
    std::uint64_t sum = levels.sum_squares;
    std::int32_t lo = levels.lo;
    std::int32_t hi = levels.hi;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        // unpack_ints takes the significant bits rather than the shift: a shift of 8 becomes 24
        // bits.
        unpack_ints(bytes + done * Width, samples, n, Width, Order, 32 - shift);
        for (std::size_t i = 0; i < n; ++i) {
            // Widened before multiplying, since the square of a 32-bit sample can reach 2^62.
            const std::int64_t x = samples[i];
            sum += static_cast<std::uint64_t>(x * x);
            lo = samples[i] < lo ? samples[i] : lo;
            hi = samples[i] > hi ? samples[i] : hi;
        }
        done += n;
    }
    levels.sum_squares = sum;
    levels.lo = lo;
    levels.hi = hi;
}

struct PortableKernels {
    template <unsigned Width, ByteOrder Order>
    static constexpr IntLevelKernel of = portable_kernel<Width, Order>;
};

}  // namespace

bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

KernelPath best_kernel_path() {
    // The processor is asked once, on the first call; initialising a local static is thread-safe.
    static const KernelPath path = avx2_available() ? KernelPath::Avx2 : KernelPath::Portable;
    return path;
}

IntLevelKernel int_level_kernel(SampleLayout layout, KernelPath path) {
    // kernel_for_layout would take any other width for 4 bytes, so the width is checked first.
    SONDREL_ASSERT(layout.slot_bytes >= 2 && layout.slot_bytes <= 4,
                   "sample slots are 2, 3 or 4 bytes");
    if (path == KernelPath::Avx2) return avx2_int_level_kernel(layout);
    return kernel_for_layout<PortableKernels>(layout);
}

namespace {

template <unsigned Width, ByteOrder Order>
void portable_unpack(const std::uint8_t* bytes, std::int32_t* out, std::size_t count,
                     unsigned shift) {
    unpack_ints(bytes, out, count, Width, Order, 32 - shift);
}

struct PortableUnpacks {
    template <unsigned Width, ByteOrder Order>
    static constexpr UnpackKernel of = portable_unpack<Width, Order>;
};

}  // namespace

UnpackKernel unpack_kernel(SampleLayout layout, KernelPath path) {
    SONDREL_ASSERT(layout.slot_bytes >= 2 && layout.slot_bytes <= 4,
                   "sample slots are 2, 3 or 4 bytes");
    if (path == KernelPath::Avx2) return avx2_unpack_kernel(layout);
    return kernel_for_layout<PortableUnpacks>(layout);
}

}  // namespace sondrel
