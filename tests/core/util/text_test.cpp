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
    EXPECT_EQ(trim_unicode(" \xFF "), "\xFF");
}

TEST(Text, ReplacesInvalidUtf8) {
    EXPECT_TRUE(is_valid_utf8("Sondrel \xC3\xA9"));
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");          // one truncated sequence, one mark
    EXPECT_EQ(lossy_utf8("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(display_path(std::filesystem::path("/music/\xFFside.wav")), "/music/\xEF\xBF\xBDside.wav");
}

}  // namespace
}  // namespace sondrel
