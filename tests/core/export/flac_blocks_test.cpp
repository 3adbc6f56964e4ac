/*
 * Compares the metadata blocks of a FLAC file byte by byte with expected data built by hand. The
 * cases go from the fixed 42-byte stream header to the comment body, then to the list of blocks
 * that write_flac_tags puts together, and end at the size limit. Oversized tags come back as an
 * error, but a picture of the wrong kind is an assertion failure.
 */
#include "core/export/flac_blocks.hpp"

#include <gtest/gtest.h>

#include "core/util/assert.hpp"
#include "support/bytes.hpp"

namespace sondrel {
namespace {

using test::Bytes;

// Turns the fixed-size header into a vector so that it can be compared with the bytes collected in
// Bytes.
std::vector<std::uint8_t> vec(const std::array<std::uint8_t, 42>& a) {
    return {a.begin(), a.end()};
}

TEST(FlacBlocks, WritesStreamInfoAtTheFormatsOffsets) {
    StreamInfo info;
    info.min_block_size = 4096;
    info.max_block_size = 4096;
    info.min_frame_size = 0x123456;
    info.max_frame_size = 0xABCDEF;
    info.sample_rate = 96001;
    info.channels = 2;
    info.bits = 24;
    info.total_samples = 0x987654321ULL;  // uses all 36 bits
    for (std::size_t i = 0; i < 16; ++i) info.md5[i] = static_cast<std::uint8_t>(0xA0 + i);

    // rate 20 bits, channels-1 3 bits, bits-1 5 bits, total 36 bits
    const std::uint64_t packed = (96001ULL << 44) | (1ULL << 41) | (23ULL << 36) | 0x987654321ULL;
    Bytes expected;
    expected.text("fLaC")
        .u8(0x00)
        .be24(34)
        .be16(4096)
        .be16(4096)
        .be24(0x123456)
        .be24(0xABCDEF)
        .be64(packed);
    for (std::size_t i = 0; i < 16; ++i) expected.u8(static_cast<std::uint8_t>(0xA0 + i));
    EXPECT_EQ(vec(stream_header(info, LastBlock::No)), expected.data());

    auto last = stream_header(info, LastBlock::Yes);
    // Byte 4 follows the "fLaC" marker and opens the block header; its top bit marks the last
    // metadata block.
    EXPECT_EQ(last[4], 0x80);
}

TEST(FlacBlocks, StartValuesShowUnknownFrameSizes) {
    // A minimum frame size that does not fit in 24 bits is written as 0, which FLAC reads as
    // unknown. The total of 0 samples likewise means unknown.
    StreamInfo info;  // placeholders: min block 65535, max 0, min frame above 24 bits
    info.sample_rate = 44100;
    info.channels = 2;
    info.bits = 16;
    const std::uint64_t packed = (44100ULL << 44) | (1ULL << 41) | (15ULL << 36);
    Bytes expected;
    expected.text("fLaC").u8(0x80).be24(34).be16(65535).be16(0).be24(0).be24(0).be64(packed).zeros(
        16);
    EXPECT_EQ(vec(stream_header(info, LastBlock::Yes)), expected.data());
}

TEST(FlacBlocks, EncodesVorbisCommentsInOrder) {
    TagList tags = {{"TITLE", "Été"}, {"GENRE", "Rock"}, {"GENRE", "Pop"}};
    Bytes expected;
    expected.le32(13).text("Sondrel 0.4.0").le32(3);
    // Lengths count UTF-8 bytes, not letters: 6 for "TITLE=" and 5 for "Été", whose accented
    // letters take two bytes each.
    expected.le32(11).text("TITLE=Été");
    expected.le32(10).text("GENRE=Rock");
    expected.le32(9).text("GENRE=Pop");
    EXPECT_EQ(vorbis_comment_body(tags), expected.data());
}

TEST(FlacBlocks, OrdersCommentsPictureAndPadding) {
    TagList tags = {{"TITLE", "A"}};
    auto without_cover = write_flac_tags(tags, nullptr);
    ASSERT_TRUE(without_cover);
    ASSERT_EQ(without_cover->size(), 2u);
    EXPECT_EQ((*without_cover)[0][0], kFlacVorbisComment);
    Bytes padding;
    padding.u8(kFlacPadding).be24(1024).zeros(1024);
    EXPECT_EQ((*without_cover)[1], padding.data());

    // The picture is already a whole block, with type 6, a 24-bit length of 1 and one body byte,
    // and must pass through unchanged between the comments and the padding.
    CoverPicture picture{CoverPicture::Kind::FlacBlock, {6, 0, 0, 1, 0x42}};
    auto with_cover = write_flac_tags(tags, &picture);
    ASSERT_TRUE(with_cover);
    ASSERT_EQ(with_cover->size(), 3u);
    EXPECT_EQ((*with_cover)[1], picture.bytes);
    EXPECT_EQ((*with_cover)[2], padding.data());

    CoverPicture id3_picture{CoverPicture::Kind::Id3Frame, {1}};
    EXPECT_THROW((void)write_flac_tags(tags, &id3_picture), InternalAssertion);
}

TEST(FlacBlocks, RefusesBodiesOverSixteenMegabytes) {
    std::vector<std::uint8_t> body(kMaxFlacBlockBodyBytes, 0);
    auto fits = flac_block(kFlacPicture, body);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), kMaxFlacBlockBodyBytes + 4);
    // The top byte of the 24-bit length is full, so one more body byte could not be expressed.
    EXPECT_EQ((*fits)[1], 0xFF);
    body.push_back(0);
    EXPECT_EQ(flac_block(kFlacPicture, body).error(), "a tag block is over FLAC's 16 MB limit");

    // The value alone is exactly at the limit; the "COMMENT=" prefix, vendor text and length
    // fields push the body over it.
    TagList huge = {{"COMMENT", std::string(kMaxFlacBlockBodyBytes, 'x')}};
    EXPECT_EQ(write_flac_tags(huge, nullptr).error(), "a tag block is over FLAC's 16 MB limit");
}

}  // namespace
}  // namespace sondrel
