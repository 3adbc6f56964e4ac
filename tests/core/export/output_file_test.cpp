/*
 * Checks that creating an output file refuses a name already taken, whether by a file, a link or a
 * dangling link, and leaves what was there unchanged. A free name then goes through create, write
 * and sync_and_close before its content is read back.
 */
#include "core/export/output_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(OutputFile, NeverWritesThroughALinkOrOverAFile) {
    test::TempDir dir;
    write_file(dir / "victim", "victim");
    write_file(dir / "file", "file");
    fs::create_symlink(dir / "victim", dir / "link");
    fs::create_symlink(dir / "absent", dir / "dangling");
    for (const char* name : {"link", "dangling", "file"}) {
        SCOPED_TRACE(name);
        auto created = OutputFile::create(dir / name);
        ASSERT_FALSE(created.has_value());
        EXPECT_EQ(created.error(), std::errc::file_exists);
    }
    EXPECT_EQ(read_file(dir / "victim"), "victim");
    EXPECT_EQ(read_file(dir / "file"), "file");
    // Opening through the dangling link could have created its target, so the target must still be
    // missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "absent")));

    auto created = OutputFile::create(dir / "new");
    ASSERT_TRUE(created.has_value());
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(created->write(bytes));
    ASSERT_TRUE(created->sync_and_close());
    EXPECT_EQ(read_file(dir / "new"), "new");
}

}  // namespace
}  // namespace sondrel
