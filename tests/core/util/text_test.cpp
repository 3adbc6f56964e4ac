/*
 * Covers the text helpers on raw UTF-8 bytes: trimming, validation, replacement for display, the
 * last path component and lower-casing. Invalid bytes are the shared concern: the display helpers
 * swap them for U+FFFD, while trimming and lower-casing pass them through unchanged.
 */
#include "core/util/text.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode("  a b \t\n"), "a b");
    EXPECT_EQ(trim_unicode("\xC2\xA0" "Side A\xE3\x80\x80"), "Side A");  // no-break and ideographic space
    EXPECT_EQ(trim_unicode("\xE2\x80\x83x\xE2\x80\xA8"), "x");            // em space, line separator
    EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");            // zero width space is not white space
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_EQ(trim_unicode(""), "");
    // The spaces go although the byte between them is not valid UTF-8.
    EXPECT_EQ(trim_unicode(" \xFF "), "\xFF");
}

TEST(Text, ReplacesInvalidUtf8) {
    EXPECT_TRUE(is_valid_utf8("Sondrel \xC3\xA9"));
    // An overlong two-byte form of U+0000, which UTF-8 forbids.
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    // The literal is split because b is a hex digit and would otherwise be read as part of the \x
    // escape.
    EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");          // one truncated sequence, one mark
    EXPECT_EQ(lossy_utf8("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(display_path(std::filesystem::path("/music/\xFFside.wav")), "/music/\xEF\xBF\xBDside.wav");
}

TEST(Text, NamesAPathsLastComponent) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/music/side A.wav", "side A.wav"},
        {"side A.wav", "side A.wav"},
        {"music/album/", "album"},
        {"music/album/.", "album"},
        {"music/\xFFside.wav", "\xEF\xBF\xBDside.wav"},
        {"/", ""},
        {"music/..", ""},
        {"", ""},
    };
    // A trailing slash or dot still names the directory before it, so "music/album/." gives
    // "album", whereas the root, a final ".." and an empty path have no name to give.
    for (const auto& c : cases) {
        EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
    }
}

TEST(Text, LowerCasesBeyondAscii) {
    EXPECT_EQ(lower_unicode("Side A/01 TITLE.flac"), "side a/01 title.flac");
    EXPECT_EQ(lower_unicode("\xC3\x84RGER \xC3\x89T\xC3\x89"), "\xC3\xA4rger \xC3\xA9t\xC3\xA9");  // ÄRGER ÉTÉ
    EXPECT_EQ(lower_unicode("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");                      // ΣΟ
    EXPECT_EQ(lower_unicode("a\xFF" "B"), "a\xFF" "b");  // invalid bytes kept
    EXPECT_EQ(lower_unicode("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");
}

}  // namespace
}  // namespace sondrel
