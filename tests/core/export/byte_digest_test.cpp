#include "core/export/byte_digest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sondrel {
namespace {

std::vector<std::uint8_t> stream(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

ByteDigest digest_in_pieces(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
    ByteDigest digest;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        digest.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return digest;
}

// Writers and readers cut the same bytes into different pieces (odd frame sizes among them).
TEST(ByteDigest, IsTheSameHoweverTheStreamIsCut) {
    const auto bytes = stream(1001);
    const ByteDigest whole = digest_in_pieces(bytes, bytes.size());
    for (std::size_t piece : {1, 3, 7, 8, 9, 64, 1000}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(digest_in_pieces(bytes, piece), whole);
    }
}

// Any byte changed anywhere, in any bit, and any byte more or less: the digest differs.
TEST(ByteDigest, TellsEveryChangedByteAndLength) {
    const auto bytes = stream(41);
    const ByteDigest good = digest_in_pieces(bytes, 5);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (int bits : {0x01, 0x80, 0xFF}) {
            auto changed = bytes;
            changed[at] = static_cast<std::uint8_t>(changed[at] ^ bits);
            EXPECT_NE(digest_in_pieces(changed, 5), good) << at << " " << bits;
        }
    }
    for (std::size_t size : {0, 1, 8, 40}) {
        SCOPED_TRACE(size);
        EXPECT_NE(digest_in_pieces(stream(size), 5), good);
    }
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_NE(digest_in_pieces(longer, 5), good);
    // Zeros at the end of a word in the making are still bytes.
    auto zeros = stream(40);
    auto one_more_zero = zeros;
    one_more_zero.push_back(0);
    EXPECT_NE(digest_in_pieces(one_more_zero, 5), digest_in_pieces(zeros, 5));
}

}  // namespace
}  // namespace sondrel
