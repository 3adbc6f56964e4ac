/*
 * Checks buffered reading of a file by position: exact reads, skips, seeks and the errors at the
 * end. A fixture writes a known byte pattern to a temporary file before each test, and a helper
 * compares what is read with the same pattern in memory. The helper starts from the position the
 * input itself reports, so a wrong position shows up as wrong bytes.
 */
#include "core/audio/file_input.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

// 30,000 bytes whose value tells their offset, so any misplaced byte shows.
std::vector<std::uint8_t> pattern_bytes() {
    std::vector<std::uint8_t> bytes(30000);
    // The step of 7 makes neighbours differ, and `i / 251` breaks the repeat after 256 bytes:
    // without it bytes 0 and 256 would both be 0, with it byte 256 is 1.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

class FileInputTest : public testing::Test {
protected:
    void SetUp() override { test::Bytes{}.append(m_bytes).write_to(m_path); }

    FileInput open() {
        auto input = FileInput::open(m_path);
        EXPECT_TRUE(input.has_value());
        return std::move(*input);
    }
    // Reads `count` bytes and checks both their values and the new position. The range must lie
    // inside the file, since the comparison runs over `m_bytes` from the same offset. A failed
    // assertion leaves this helper, not the calling test.
    void expect_next(FileInput& input, std::size_t count) {
        const std::uint64_t at = input.position();
        std::vector<std::uint8_t> got(count);
        ASSERT_TRUE(input.read_exact(got).has_value()) << "reading " << count << " at " << at;
        EXPECT_TRUE(
            std::equal(got.begin(), got.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            << "reading " << count << " at " << at;
        EXPECT_EQ(input.position(), at + count);
    }

    // Members are built in this order, and `m_path` needs the directory to exist already. All of
    // them are ready before `SetUp` writes the file.
    test::TempDir m_dir;
    std::filesystem::path m_path = m_dir / "bytes.bin";
    std::vector<std::uint8_t> m_bytes = pattern_bytes();
};

TEST_F(FileInputTest, ReadsAcrossBufferBoundaries) {
    FileInput input = open();
    EXPECT_EQ(input.size_at_open(), 30000u);
    // Small reads, a read ending on the boundary, a large read that bypasses the buffer, odd sizes.
    for (std::size_t count : {12u, 8u, 8172u, 1u, 3u, 9000u, 8192u, 0u, 7u, 4605u})
        expect_next(input, count);
    // The first three reads add up to 8192, and all ten to exactly 30000. The read of 0 bytes must
    // succeed and leave the position alone.
    EXPECT_EQ(input.position(), 30000u);
    std::vector<std::uint8_t> one(1);
    auto end = input.read_exact(one);
    ASSERT_FALSE(end.has_value());
    EXPECT_TRUE(end.error().is_end_of_file());
}

TEST_F(FileInputTest, SkipsAndSeeksWithinAndBeyondTheBuffer) {
    FileInput input = open();
    expect_next(input, 10);
    ASSERT_TRUE(input.skip(100).has_value());  // within the buffered bytes
    EXPECT_EQ(input.position(), 110u);
    expect_next(input, 5);
    ASSERT_TRUE(input.skip(10000).has_value());  // beyond them
    EXPECT_EQ(input.position(), 10115u);
    expect_next(input, 300);
    // Goes back to bytes long since read, so the data must be fetched again or still be held for
    // the right offset.
    ASSERT_TRUE(input.seek(3).has_value());
    expect_next(input, 9);
    ASSERT_TRUE(input.seek(29990).has_value());
    expect_next(input, 10);

    // Past the end is a place like any other; only reading there meets the end.
    ASSERT_TRUE(input.skip(50).has_value());
    EXPECT_EQ(input.position(), 30050u);
    std::vector<std::uint8_t> one(1);
    auto end = input.read_exact(one);
    ASSERT_FALSE(end.has_value());
    EXPECT_TRUE(end.error().is_end_of_file());
}

TEST_F(FileInputTest, ReportsTheEndInsideARead) {
    FileInput input = open();
    ASSERT_TRUE(input.seek(25000).has_value());
    // One byte more than is left: 25000 + 5001 = 30001. The whole read then counts as failed,
    // although 5000 bytes were there.
    std::vector<std::uint8_t> too_many(5001);
    auto short_read = input.read_exact(too_many);
    ASSERT_FALSE(short_read.has_value());
    EXPECT_TRUE(short_read.error().is_end_of_file());
}

TEST(FileInput, KeepsTheSystemsOpenError) {
    test::TempDir dir;
    auto input = FileInput::open(dir / "absent");
    ASSERT_FALSE(input.has_value());
    // Compares with the portable error condition, so the test holds whichever native code the
    // system reports.
    EXPECT_EQ(input.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace sondrel
