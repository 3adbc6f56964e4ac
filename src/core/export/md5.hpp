#pragma once
// MD5 (RFC 1321), for the digest FLAC's STREAMINFO keeps of a track's samples when the track is
// encoded in pieces and no single encoder sees all of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sondrel {

class Md5 {
public:
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    std::array<std::uint8_t, 16> finish();

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 4> m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pending_bytes = 0;
    std::uint64_t m_total_bytes = 0;
};

}  // namespace sondrel
