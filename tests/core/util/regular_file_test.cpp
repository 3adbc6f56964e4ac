/*
 * Runs open_regular_file over one table of file kinds and link policies, checking either the
 * opened descriptor and its file information or the exact error. The entries are created in a
 * temporary directory, except for the system's /dev/null.
 */
#include "core/util/regular_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "support/non_regular_files.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

TEST(OpenRegularFile, OpensOnlyRegularFilesAndNeverWaits) {
    test::TempDir dir;
    test::write_file(dir / "file", "four");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    // A plain blocking open of a FIFO for reading waits until a writer appears, so this entry
    // shows whether the open can hang.
    test::make_fifo(dir / "fifo");
    // A socket's name cannot be opened with open at all; the caller still gets the same error as
    // for a FIFO or a device.
    test::make_socket(dir / "socket");

    struct Row {
        fs::path path;
        LinkAtName links;
        std::error_code error;  // none: opens
    };
    // A default error_code is zero and tests false, which is how the loop tells rows that must
    // open from rows that must fail.
    const std::error_code opens;
    const Row rows[] = {
        {dir / "file", LinkAtName::Refuse, opens},
        {dir / "link", LinkAtName::Follow, opens},
        {dir / "link", LinkAtName::Refuse,
         std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        {dir / "folder", LinkAtName::Follow, std::make_error_code(std::errc::is_a_directory)},
        {dir / "missing", LinkAtName::Follow,
         std::make_error_code(std::errc::no_such_file_or_directory)},
        {dir / "fifo", LinkAtName::Follow, not_regular_file_error()},
        {dir / "socket", LinkAtName::Follow, not_regular_file_error()},
        {"/dev/null", LinkAtName::Follow, not_regular_file_error()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.string() + (row.links == LinkAtName::Follow ? " following" : ""));
        auto opened = test::call_beside_fifo(
            row.path, [&] { return open_regular_file(row.path, row.links); });
        if (!row.error) {
            ASSERT_TRUE(opened) << opened.error().message();
            EXPECT_GE(opened->fd.get(), 0);
            // The size of "four", which also shows that following the link reports the target and
            // not the link itself.
            EXPECT_EQ(opened->info.st_size, 4);
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), row.error) << opened.error().message();
    }
    EXPECT_EQ(not_regular_file_error().message(), "not a regular file");
}

}  // namespace
}  // namespace sondrel
