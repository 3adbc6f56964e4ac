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

// `count` samples of `slot_bytes` (2, 3 or 4) bytes each, two's complement in `order`, to integers
// right-aligned to `bits` significant bits (the slot's top `bits` bits, sign-extended).
void unpack_ints(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned slot_bytes,
                 ByteOrder order, unsigned bits);

// `count` little-endian IEEE 754 32-bit floats, bit for bit.
void unpack_floats_le(const std::uint8_t* in, float* out, std::size_t count);

}  // namespace sondrel
