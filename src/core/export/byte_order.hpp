#pragma once
// Appending fixed-width integers to byte strings, in the byte orders the file formats use.

#include <cstdint>
#include <string_view>
#include <vector>

namespace sondrel::bytes {

using Buffer = std::vector<std::uint8_t>;

inline void put_text(Buffer& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

inline void put_le16(Buffer& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_le32(Buffer& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_be24(Buffer& out, std::uint32_t v) {
    for (int shift = 16; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_be32(Buffer& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// ID3v2's 28-bit sizes: four bytes of seven bits, most significant first. `v` must be below 2^28.
inline void put_synchsafe32(Buffer& out, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

}  // namespace sondrel::bytes
