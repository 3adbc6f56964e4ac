/*
 * Checks ID3 frames byte by byte: text, user text and picture frames are added to an Id3Frames
 * collection and encoded in order. Adding a frame that matches an earlier one replaces it, and a
 * malformed frame id is an assertion failure.
 */
#include "core/export/id3.hpp"

#include <gtest/gtest.h>

#include "core/util/assert.hpp"
#include "support/bytes.hpp"

namespace sondrel {
namespace {

using test::Bytes;

TEST(Id3, EncodesFramesWithSynchsafeSizes) {
    Id3Frames frames;
    frames.add(id3_text_frame("TIT2", "Side"));
    frames.add(id3_user_text_frame("STYLE", std::string("Dub\0Ska", 7)));
    Bytes expected;
    // The size counts the encoding byte (3, UTF-8) and the text: 1 + 4 = 5. Below 128 a synchsafe
    // size looks like a plain one, so be32 serves here.
    expected.text("TIT2").be32(5).u8(0).u8(0).u8(3).text("Side");
    // 1 + 5 + 1 + 7 = 14. The explicit length keeps the NUL that separates the two values.
    expected.text("TXXX").be32(14).u8(0).u8(0).u8(3).text("STYLE").u8(0).text(
        std::string("Dub\0Ska", 7));
    EXPECT_EQ(frames.encode().value(), expected.data());
}

TEST(Id3, WritesLargeSizesSevenBitsPerByte) {
    Id3Frames frames;
    // One encoding byte and 199 letters make 200, which is 1 * 128 + 72.
    frames.add(id3_text_frame("TIT2", std::string(199, 'a')));  // body 200 = 0x01 0x48 synchsafe
    auto bytes = frames.encode().value();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
              (std::vector<std::uint8_t>{0, 0, 0x01, 0x48}));
}

TEST(Id3, KeepsUserTextFramesWithDifferentDescriptions) {
    Id3Frames frames;
    frames.add(id3_user_text_frame("STYLE", "Dub"));
    frames.add(id3_text_frame("TIT2", "One"));
    frames.add(id3_user_text_frame("CATALOGNUMBER", "X-1"));
    frames.add(id3_user_text_frame("STYLE", "Ska"));  // same description: replaces in place
    frames.add(id3_text_frame("TIT2", "Two"));

    Bytes expected;
    // STYLE keeps first place with its new value, because user text frames are matched by
    // description as well as id.
    expected.text("TXXX").be32(10).u8(0).u8(0).u8(3).text("STYLE").u8(0).text("Ska");
    expected.text("TIT2").be32(4).u8(0).u8(0).u8(3).text("Two");
    expected.text("TXXX").be32(18).u8(0).u8(0).u8(3).text("CATALOGNUMBER").u8(0).text("X-1");
    EXPECT_EQ(frames.encode().value(), expected.data());
}

TEST(Id3, EncodesPictureFrame) {
    std::vector<std::uint8_t> image = {1, 2, 3};
    Id3Frames frames;
    frames.add(id3_picture_frame("image/png", 3, image));
    Bytes expected;
    expected.text("APIC")
        .be32(16)
        .u8(0)
        .u8(0)
        .u8(3)
        .text("image/png")
        .u8(0)
        .u8(3)
        .u8(0)
        .u8(1)
        .u8(2)
        .u8(3);
    EXPECT_EQ(frames.encode().value(), expected.data());
}

TEST(Id3, RefusesInvalidFrameIds) {
    // One id is too short, the other is in lower case.
    EXPECT_THROW(id3_text_frame("TIT", "x"), InternalAssertion);
    EXPECT_THROW(id3_text_frame("tit2", "x"), InternalAssertion);
}

}  // namespace
}  // namespace sondrel
