#pragma once
// MD5 (RFC 1321), for the digest a FLAC stream carries of its samples when the track is encoded in
// stretches and no single encoder sees every sample.

#include <array>
#include <cstdint>
#include <span>

namespace sondrel {

class Md5 {
public:
    void add(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, 16> finish();

private:
    void block(const std::uint8_t* data);

    std::uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint64_t m_length = 0;  // bytes added
    std::uint8_t m_pending[64] = {};
};

}  // namespace sondrel
