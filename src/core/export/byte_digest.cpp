#include "core/export/byte_digest.hpp"

#include <bit>
#include <cstring>

namespace sondrel {
namespace {

constexpr std::uint64_t kOddA = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kOddB = 0xc2b2ae3d27d4eb4fULL;

}  // namespace

void ByteDigest::step(std::uint64_t word) {
    // Xor, multiplying by an odd number and rotating can each be undone: equal states after a
    // step mean equal states and words before it.
    m_a = std::rotl((m_a ^ word) * kOddA, 29);
    m_b = std::rotl((m_b ^ word) * kOddB, 37);
}

void ByteDigest::take(std::uint8_t byte) {
    m_tail |= std::uint64_t{byte} << (8 * (m_bytes % 8));
    if (++m_bytes % 8 == 0) {
        step(m_tail);
        m_tail = 0;
    }
}

void ByteDigest::add(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left > 0 && m_bytes % 8 != 0; --left) take(*at++);
    for (; left >= 8; left -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        step(std::endian::native == std::endian::little ? word : std::byteswap(word));
        m_bytes += 8;
    }
    for (; left > 0; --left) take(*at++);
}

}  // namespace sondrel
