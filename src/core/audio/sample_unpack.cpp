#include "core/audio/sample_unpack.hpp"

#include <bit>
#include <cstring>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Puts the slot's bytes at the top of a 32-bit word, so one arithmetic shift both sign-extends and
// drops the padding bits below the significant ones.
template <unsigned Width, ByteOrder Order>
void unpack_fixed(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned shift) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* b = in + i * Width;
        std::uint32_t word = 0;
        for (unsigned k = 0; k < Width; ++k) {
            unsigned significance = Order == ByteOrder::Little ? k : Width - 1 - k;
            word |= std::uint32_t{b[k]} << (8 * (4 - Width + significance));
        }
        out[i] = static_cast<std::int32_t>(word) >> shift;
    }
}

}  // namespace

void unpack_ints(const std::uint8_t* in, std::int32_t* out, std::size_t count, unsigned slot_bytes,
                 ByteOrder order, unsigned bits) {
    SONDREL_ASSERT(bits >= 1 && bits <= slot_bytes * 8, "significant bits fit their slot");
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
            std::uint32_t word = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                 std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
            out[i] = std::bit_cast<float>(word);
        }
    }
}

}  // namespace sondrel
