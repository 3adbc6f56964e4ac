/*
 * Converts stored sample slots to 32-bit integers or floats. For integers, a slot is placed at the
 * top of a 32-bit word and a single right shift brings it down with its sign. unpack_ints chooses
 * the slot width and byte order once per call, so the loops in unpack_fixed carry no such choice.
 * Little-endian machines load whole words there, while others assemble the word byte by byte.
 */
#include "core/audio/sample_unpack.hpp"

#include <bit>
#include <cstring>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Copies the bytes because a sample may start at an address not aligned for T, where reading
// through a cast pointer would be undefined. It touches sizeof(T) bytes from p, which may be more
// than the slot holds.
template <typename T>
T load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The same word from whole-word loads on a little-endian machine. The bytes that land below the
// slot are shifted out afterwards, because the shift is at least 32 - 8 × Width. A 3-byte slot
// needs the byte before it (little-endian) or after it (big-endian), so the first or last sample
// of a block goes through top_aligned instead.
template <unsigned Width, ByteOrder Order>
std::uint32_t top_aligned_fast(const std::uint8_t* b) {
    if constexpr (Width == 2) {
        const std::uint16_t half = load<std::uint16_t>(b);
        return std::uint32_t{Order == ByteOrder::Little ? half : std::byteswap(half)} << 16;
    } else if constexpr (Width == 3) {
        // Little-endian bytes 56 34 12 loaded from one byte earlier give 0x123456xx, where xx
        // belongs to the sample before. Big-endian bytes 12 34 56 load as 0xxx563412, with xx from
        // the sample after, and swap to the same word.
        return Order == ByteOrder::Little ? load<std::uint32_t>(b - 1)
                                          : std::byteswap(load<std::uint32_t>(b));
    } else {
        const auto word = load<std::uint32_t>(b);
        return Order == ByteOrder::Little ? word : std::byteswap(word);
    }
}

template <unsigned Width, ByteOrder Order>
void unpack_fixed(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned shift) {
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::int32_t>(top_aligned<Width, Order>(in + i * Width)) >> shift;
        }
    } else {
        std::size_t first = 0;
        std::size_t last = count;
        // The count test matters for an empty block: without it, sample 0 would be written, or
        // count - 1 would wrap. With one sample, the bytewise path does the whole job and the loop
        // below runs zero times.
        if (Width == 3 && count > 0) {
            if constexpr (Order == ByteOrder::Little) {
                out[0] = static_cast<std::int32_t>(top_aligned<Width, Order>(in)) >> shift;
                first = 1;
            } else {
                last = count - 1;
                out[last] =
                    static_cast<std::int32_t>(top_aligned<Width, Order>(in + last * Width)) >>
                    shift;
            }
        }
        for (std::size_t i = first; i < last; ++i) {
            out[i] =
                static_cast<std::int32_t>(top_aligned_fast<Width, Order>(in + i * Width)) >> shift;
        }
    }
}

}  // namespace

void unpack_ints(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned slot_bytes,
                 ByteOrder order, unsigned bits) {
    // Also bounds the shift: at least 1 bit keeps it at 31 or less, and at most 32 bits keeps the
    // subtraction from wrapping.
    SONDREL_ASSERT(bits >= 1 && bits <= slot_bytes * 8, "significant bits fit their slot");
    // For 24 bits the shift is 8, so the bytes ff ff ff become 0xffffff00 and then -1. With 20
    // bits in a 3-byte slot it is 12, which also drops the 4 padding bits.
    const unsigned shift = 32 - bits;
    const bool little = order == ByteOrder::Little;
    switch (slot_bytes) {
        case 2:
            return little ? unpack_fixed<2, ByteOrder::Little>(in, out, count, shift)
                          : unpack_fixed<2, ByteOrder::Big>(in, out, count, shift);
        case 3:
            return little ? unpack_fixed<3, ByteOrder::Little>(in, out, count, shift)
                          : unpack_fixed<3, ByteOrder::Big>(in, out, count, shift);
        case 4:
            return little ? unpack_fixed<4, ByteOrder::Little>(in, out, count, shift)
                          : unpack_fixed<4, ByteOrder::Big>(in, out, count, shift);
        default:
            internal_assertion("sample slots are 2, 3 or 4 bytes");
    }
}

void unpack_floats_le(const std::uint8_t* in, float* out, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, in, count * sizeof(float));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* b = in + i * 4;
            // Shifting by significance gives the right value whatever the byte order of the
            // machine; the bit_cast then reinterprets it without a numeric conversion.
            std::uint32_t word = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                 std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
            out[i] = std::bit_cast<float>(word);
        }
    }
}

}  // namespace sondrel
