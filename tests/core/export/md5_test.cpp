/*
 * Checks MD5 digests against known pairs of message and digest. Each message is hashed by two
 * fresh objects, one fed in a single update and one fed a byte at a time, so a digest that
 * depended on how the input was split would fail.
 */
#include "core/export/md5.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sondrel {
namespace {

std::string hex(const std::array<std::uint8_t, 16>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    // The span borrows the string's storage, so the string must outlive it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// RFC 1321's test suite, given whole and byte by byte, plus lengths around the padding's edge.
TEST(Md5, MatchesTheReferenceDigests) {
    // Padding needs at least nine bytes, a marker and an eight-byte length: 55 + 9 = 64 just fits
    // one block, 56 spills into a second, and 64 needs a whole block of padding.
    const std::pair<std::string, std::string> rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text.size());
        Md5 whole;
        whole.update(bytes_of(text));
        EXPECT_EQ(hex(whole.finish()), want);
        Md5 bytewise;
        for (std::uint8_t b : bytes_of(text)) bytewise.update({&b, 1});
        EXPECT_EQ(hex(bytewise.finish()), want);
    }
}

}  // namespace
}  // namespace sondrel
