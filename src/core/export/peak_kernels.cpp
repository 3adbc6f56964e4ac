/*
 * Picks the function that finds the smallest and largest sample for a given slot layout, and
 * provides the portable ones. Width and byte order are fixed when the kernel is chosen, while the
 * shift is passed with each call.
 */
#include "core/export/peak_kernels.hpp"

#include <algorithm>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Unpacks a short stretch into a buffer that stays in the first-level cache, then takes its
// extremes in a plain loop the compiler vectorises for any target.
template <unsigned Width, ByteOrder Order>
void portable_kernel(const std::uint8_t* bytes, std::size_t count, unsigned shift,
                     SampleExtremes& extremes) {
    constexpr std::size_t kChunk = 512;
    std::int32_t samples[kChunk];
    // Starts from the caller's values, so an album can be fed in stretches, and a count of 0
    // changes nothing.
    std::int32_t lo = extremes.lo;
    std::int32_t hi = extremes.hi;
    for (std::size_t done = 0; done < count;) {
        // The last stretch may be short: 1200 samples go as 512, 512 and 176.
        const std::size_t n = std::min(kChunk, count - done);
        // unpack_ints wants the significant bits, so a shift of 8 becomes 24.
        unpack_ints(bytes + done * Width, samples, n, Width, Order, 32 - shift);
        for (std::size_t i = 0; i < n; ++i) {
            lo = samples[i] < lo ? samples[i] : lo;
            hi = samples[i] > hi ? samples[i] : hi;
        }
        done += n;
    }
    extremes.lo = lo;
    extremes.hi = hi;
}

}  // namespace

ExtremesKernel extremes_kernel(SampleLayout layout, KernelPath path) {
    SONDREL_ASSERT(layout.slot_bytes >= 2 && layout.slot_bytes <= 4,
                   "sample slots are 2, 3 or 4 bytes");
    // Where the target is not x86-64, this comes back here with Portable, which ends in the switch
    // below.
    if (path == KernelPath::Avx2) return avx2_extremes_kernel(layout);
    const bool little = layout.order == ByteOrder::Little;
    switch (layout.slot_bytes) {
        case 2:
            return little ? portable_kernel<2, ByteOrder::Little>
                          : portable_kernel<2, ByteOrder::Big>;
        case 3:
            return little ? portable_kernel<3, ByteOrder::Little>
                          : portable_kernel<3, ByteOrder::Big>;
        default:
            return little ? portable_kernel<4, ByteOrder::Little>
                          : portable_kernel<4, ByteOrder::Big>;
    }
}

}  // namespace sondrel
