#pragma once
// Conversion kernels from the bytes of a file to samples: one fixed-width loop per slot width and
// byte order, so the compiler can vectorise each and no sample pays for a format decision.

#include <cstddef>
#include <cstdint>

namespace sondrel {

enum class ByteOrder { Little, Big };

// How one sample is stored: its slot width in bytes and byte order; floats are always 4-byte
// little-endian.
struct SampleLayout {
    unsigned slot_bytes = 2;
    ByteOrder order = ByteOrder::Little;
    bool operator==(const SampleLayout&) const = default;
};

// The slot's bytes placed at the top of a 32-bit word, so that one arithmetic shift both
// sign-extends and drops the padding bits below the significant ones.
template <unsigned Width, ByteOrder Order>
std::uint32_t top_aligned(const std::uint8_t* b) {
    std::uint32_t word = 0;
    for (unsigned k = 0; k < Width; ++k) {
        const unsigned significance = Order == ByteOrder::Little ? k : Width - 1 - k;
        word |= std::uint32_t{b[k]} << (8 * (4 - Width + significance));
    }
    return word;
}

// `count` samples of `slot_bytes` (2, 3 or 4) bytes each, two's complement in `order`, to integers
// right-aligned to `bits` significant bits (the slot's top `bits` bits, sign-extended).
void unpack_ints(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned slot_bytes,
                 ByteOrder order, unsigned bits);

// `count` little-endian IEEE 754 32-bit floats, bit for bit.
void unpack_floats_le(const std::uint8_t* in, float* out, std::size_t count);

}  // namespace sondrel
