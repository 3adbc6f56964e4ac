/*
 * Compares the bytes of riff_info_chunk with a LIST chunk put together by hand, and checks that an
 * empty list of entries gives no bytes.
 */
#include "core/export/riff_info.hpp"

#include <gtest/gtest.h>

#include "support/bytes.hpp"

namespace sondrel {
namespace {

using test::Bytes;

TEST(RiffInfo, PadsOddEntriesAndCountsThem) {
    auto chunk = riff_info_chunk({{"INAM", "Song"}, {"IGNR", "Rock; Pop"}});
    Bytes expected;
    // "Song" + NUL = 5 (odd, one pad byte); "Rock; Pop" + NUL = 10.
    expected.text("LIST").le32(4 + 8 + 6 + 8 + 10).text("INFO");
    // The entry's own size leaves out the pad byte; the LIST size counts it.
    expected.text("INAM").le32(5).text("Song").u8(0).u8(0);
    expected.text("IGNR").le32(10).text("Rock; Pop").u8(0);
    EXPECT_EQ(chunk.value(), expected.data());
}

TEST(RiffInfo, GivesNothingWithoutEntries) {
    EXPECT_TRUE(riff_info_chunk({}).value().empty());
}

}  // namespace
}  // namespace sondrel
