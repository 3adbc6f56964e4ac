#pragma once
// A running digest of a byte stream, the same however the stream is cut into pieces, so what a
// writer put into a file can be checked against what is read back from it without keeping it.

#include <cstdint>
#include <span>

namespace sondrel {

// Two 64-bit chains fed the stream's 8-byte words, each step a bijection of the chain's state: a
// change within one word always changes the digest, and any other change goes unnoticed only by a
// coincidence of both chains. Not for defending against deliberate forgery.
class ByteDigest {
public:
    void add(std::span<const std::uint8_t> bytes);

    // Equal digests: the same bytes (up to that coincidence), in the same order and number.
    bool operator==(const ByteDigest&) const = default;

private:
    void step(std::uint64_t word);
    void take(std::uint8_t byte);

    std::uint64_t m_a = 0x243f6a8885a308d3ULL;
    std::uint64_t m_b = 0x13198a2e03707344ULL;
    std::uint64_t m_tail = 0;  // the bytes after the last whole word, first byte lowest
    std::uint64_t m_bytes = 0;
};

}  // namespace sondrel
