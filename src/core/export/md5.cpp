/*
 * Computes an MD5 digest over bytes that arrive in pieces of any size. add gathers them into
 * 64-byte blocks and runs block on each full one, which folds it into m_state; a remainder waits
 * in m_pending, and m_length modulo 64 tells how much is there. finish pads through add itself, so
 * it changes the state and must be the last call for a message.
 */
#include "core/export/md5.hpp"

#include <cstring>

namespace sondrel {
namespace {

constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One row for each round of sixteen steps; within a round the four amounts repeat. Step 17 uses
// row 1, column 1, which is 9.
constexpr unsigned kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `n` must be from 1 to 31, since shifting a 32-bit value by 32 is undefined; the table above
// keeps to that.
inline std::uint32_t rotate(std::uint32_t v, unsigned n) {
    return (v << n) | (v >> (32 - n));
}

}  // namespace

void Md5::block(const std::uint8_t* data) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembles little-endian words byte by byte, so neither the machine's byte order nor the
        // alignment of `data` matters.
        m[i] = std::uint32_t{data[4 * i]} | std::uint32_t{data[4 * i + 1]} << 8 |
               std::uint32_t{data[4 * i + 2]} << 16 | std::uint32_t{data[4 * i + 3]} << 24;
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // One step; the rounds differ in their mixing function and message order.
    auto step = [&](unsigned i, std::uint32_t f, unsigned g) {
        // `f` was computed by the caller from the old b, c and d, before the four are moved along
        // below.
        const std::uint32_t rotated = rotate(a + f + kSines[i] + m[g], kShifts[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    };
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) step(i, (b & c) | (~b & d), i);
#pragma GCC unroll 16
    for (unsigned i = 16; i < 32; ++i) step(i, (d & b) | (~d & c), (5 * i + 1) % 16);
#pragma GCC unroll 16
    for (unsigned i = 32; i < 48; ++i) step(i, b ^ c ^ d, (3 * i + 5) % 16);
#pragma GCC unroll 16
    for (unsigned i = 48; i < 64; ++i) step(i, c ^ (b | ~d), (7 * i) % 16);
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5::add(std::span<const std::uint8_t> bytes) {
    // Taken before m_length grows. With 40 bytes pending and 100 added, 24 complete a block, 64 go
    // straight from the input and 12 are left pending.
    std::size_t used = static_cast<std::size_t>(m_length % 64);
    m_length += bytes.size();
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    if (used != 0) {
        const std::size_t take = std::min<std::size_t>(64 - used, left);
        std::memcpy(m_pending + used, data, take);
        data += take;
        left -= take;
        // Going on would copy to the start of m_pending and overwrite the bytes waiting there.
        if (used + take < 64) return;
        block(m_pending);
    }
    for (; left >= 64; data += 64, left -= 64) block(data);
    std::memcpy(m_pending, data, left);
}

std::array<std::uint8_t, 16> Md5::finish() {
    // Taken before the padding goes through add, which would count it as message bytes.
    const std::uint64_t bits = m_length * 8;
    std::uint8_t tail[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>(m_length % 64);
    // Leaves eight bytes for the length at the end of a block: 10 used bytes give 46, 60 give 60
    // and spill into a second block. The largest, 64 for 56 used, just fits `tail` with the
    // length.
    const std::size_t pad = (used < 56 ? 56 : 120) - used;
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    add({tail, pad + 8});
    std::array<std::uint8_t, 16> digest{};
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (8 * (i % 4)));
    return digest;
}

}  // namespace sondrel
