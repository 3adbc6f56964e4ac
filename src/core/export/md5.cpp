#include "core/export/md5.hpp"

#include <bit>
#include <cstring>

namespace sondrel {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

constexpr unsigned kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22,
                                 5,  9,  14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 5,  9,  14, 20,
                                 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

void Md5::block(const std::uint8_t* data) {
    std::uint32_t m[16];
    for (unsigned i = 0; i < 16; ++i) m[i] = load_le32(data + 4 * i);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // The four rounds apart, each with its own function and word order, so that no step decides
    // anything at run time.
    auto step = [&](std::uint32_t f, unsigned i, unsigned g) {
        const std::uint32_t rotated =
            std::rotl(a + f + kSine[i] + m[g], static_cast<int>(kShift[i]));
        a = d;
        d = c;
        c = b;
        b += rotated;
    };
    for (unsigned i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
    for (unsigned i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) % 16);
    for (unsigned i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) % 16);
    for (unsigned i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) % 16);
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5::update(std::span<const std::uint8_t> bytes) {
    m_total_bytes += bytes.size();
    if (m_pending_bytes > 0) {
        const std::size_t take = std::min(bytes.size(), 64 - m_pending_bytes);
        std::memcpy(m_pending.data() + m_pending_bytes, bytes.data(), take);
        m_pending_bytes += take;
        bytes = bytes.subspan(take);
        if (m_pending_bytes < 64) return;
        block(m_pending.data());
        m_pending_bytes = 0;
    }
    while (bytes.size() >= 64) {
        block(bytes.data());
        bytes = bytes.subspan(64);
    }
    std::memcpy(m_pending.data(), bytes.data(), bytes.size());
    m_pending_bytes = bytes.size();
}

std::array<std::uint8_t, 16> Md5::finish() {
    const std::uint64_t bits = m_total_bytes * 8;
    std::uint8_t tail[72] = {0x80};
    const std::size_t pad = (m_pending_bytes < 56 ? 56 : 120) - m_pending_bytes;
    for (unsigned i = 0; i < 8; ++i) tail[pad + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update({tail, pad + 8});
    std::array<std::uint8_t, 16> digest{};
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(m_state[i] >> (8 * k));
    }
    return digest;
}

}  // namespace sondrel
