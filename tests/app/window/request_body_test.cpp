/*
 * Feeds in-memory GLib streams to read_request_body and checks its three outcomes: the whole body,
 * TooLarge and Unreadable. The gzip helper reads its compressed bytes through the same function,
 * so a reader that breaks on plain streams also upsets the failing-stream test. Every stream,
 * source and converter made here is released by hand.
 */
#include "app/window/request_body.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sondrel {
namespace {

// The stream gets its own copy, freed with g_free, so the string passed in may die first, as the
// temporary in the TooLarge test does.
GInputStream* memory_stream(const std::string& bytes) {
    return g_memory_input_stream_new_from_data(g_memdup2(bytes.data(), bytes.size()),
                                               static_cast<gssize>(bytes.size()), g_free);
}

std::string gzip(const std::string& text) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
    GInputStream* source = memory_stream(text);
    GInputStream* stream = g_converter_input_stream_new(source, G_CONVERTER(compressor));
    auto packed = read_request_body(stream, std::size_t{1} << 20);
    // The converter stream holds its own references to source and compressor, so the local ones
    // must be dropped as well.
    g_object_unref(stream);
    g_object_unref(source);
    g_object_unref(compressor);
    EXPECT_TRUE(packed.has_value());
    return packed.value_or("");
}

TEST(RequestBody, ReadsABodyUpToItsBoundWhole) {
    constexpr std::size_t kLimit = 20'000;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{8192}, kLimit}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The i / 97 term breaks the 256-byte period of i * 31: byte 0 is 0 but byte 8192 is 84,
        // so a repeated or swapped block would show.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 97);
        GInputStream* stream = memory_stream(bytes);
        EXPECT_EQ(read_request_body(stream, kLimit), bytes);
        g_object_unref(stream);
    }
}

TEST(RequestBody, RefusesABodyOneByteBeyondItsBound) {
    for (std::size_t limit : {std::size_t{0}, std::size_t{8191}, std::size_t{20'000}}) {
        SCOPED_TRACE(limit);
        GInputStream* stream = memory_stream(std::string(limit + 1, 'x'));
        EXPECT_EQ(read_request_body(stream, limit), std::unexpected(BodyFault::TooLarge));
        g_object_unref(stream);
    }
}

TEST(RequestBody, AStreamThatFailsMidwayIsUnreadableNotCutShort) {
    // A gzip stream whose check sum is spoiled: the text comes out whole, then the read fails.
    std::string packed = gzip(std::string(50'000, 'a'));
    // Keeps the size() - 8 below from wrapping round.
    ASSERT_GT(packed.size(), 8u);
    // A gzip stream ends in a four-byte CRC-32 and a four-byte length, so this is the checksum's
    // first byte; XOR with a nonzero value always changes it.
    packed[packed.size() - 8] = static_cast<char>(packed[packed.size() - 8] ^ 0x5A);
    GZlibDecompressor* decompressor = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    GInputStream* source = memory_stream(packed);
    GInputStream* stream = g_converter_input_stream_new(source, G_CONVERTER(decompressor));
    EXPECT_EQ(read_request_body(stream, kMaxCallBytes), std::unexpected(BodyFault::Unreadable));
    g_object_unref(stream);
    g_object_unref(source);
    g_object_unref(decompressor);
}

}  // namespace
}  // namespace sondrel
