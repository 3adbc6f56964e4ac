/*
 * Exercises whole-file replacement through a temporary file, and renaming that refuses to
 * overwrite. Each case works in its own temporary directory and then looks at contents, mode and
 * the full list of names, so a leftover temporary fails the test as surely as wrong bytes do. The
 * two TempName policies differ in what happens to a file already at the temporary's name.
 */
#include "core/util/whole_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace whole_file_test {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted to compare with a fixed
    // list. Dot files are listed too, which is what exposes leftover temporaries.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const fs::path& path) {
    // Zeroed so that a failed stat returns mode 0 after the recorded failure; ASSERT cannot be
    // used in a function that returns a value.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Drops the file type bits and keeps the permissions.
    return info.st_mode & 0777;
}

TEST(ReplaceFile, ReplacesTheTargetWithTheModeAndLeavesNoTemporary) {
    struct Case {
        const char* temporary;
        TempName naming;
    };
    for (const Case& c : {Case{"config.toml.tmp", TempName::Fixed},
                          Case{".sondrel-XXXXXX.part", TempName::Unique}}) {
        SCOPED_TRACE(c.temporary);
        test::TempDir dir;
        test::write_file(dir / "target", "old");
        // The target already exists, so its old permissions must give way to 0600 along with its
        // old contents.
        ASSERT_TRUE(replace_file(dir / "target", "new bytes", 0600, dir / c.temporary, c.naming));
        EXPECT_EQ(test::read_file(dir / "target"), "new bytes");
        EXPECT_EQ(mode_of(dir / "target"), 0600u);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
    }
}

TEST(ReplaceFile, AFixedNameReplacesAStaleTemporaryAndAUniqueOneLeavesItAlone) {
    test::TempDir dir;
    test::write_file(dir / "config.toml.tmp", "stale");
    ASSERT_TRUE(
        replace_file(dir / "config.toml", "a = 1", 0600, dir / "config.toml.tmp", TempName::Fixed));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.toml"});

    // Sits at the literal pattern name. It must survive, so the unique temporary has to be created
    // under another name.
    test::write_file(dir / ".sondrel-XXXXXX.part", "someone else's");
    ASSERT_TRUE(replace_file(dir / "cuts.json", "{}", 0600, dir / ".sondrel-XXXXXX.part",
                             TempName::Unique));
    EXPECT_EQ(test::read_file(dir / ".sondrel-XXXXXX.part"), "someone else's");
    EXPECT_EQ(test::read_file(dir / "cuts.json"), "{}");
}

TEST(ReplaceFile, AFailedRenameKeepsTheTargetAndRemovesTheTemporary) {
    for (TempName naming : {TempName::Fixed, TempName::Unique}) {
        test::TempDir dir;
        // A file cannot be renamed over a directory, so the replacement fails at its last step,
        // after the temporary has been written.
        fs::create_directories(dir / "target" / "inside");
        auto replaced = replace_file(dir / "target", "bytes", 0600, dir / ".tmp-XXXXXX", naming);
        ASSERT_FALSE(replaced);
        EXPECT_TRUE(fs::is_directory(dir / "target" / "inside"));
        // The temporary must be gone under either policy, even though the call failed.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
    }
}

TEST(ReplaceFile, NeverWritesThroughALinkAtTheTemporaryName) {
    test::TempDir dir;
    test::write_file(dir / "elsewhere", "untouched");
    // Opening the temporary's name for writing without care for links would put the new bytes into
    // "elsewhere".
    fs::create_symlink(dir / "elsewhere", dir / "config.toml.tmp");
    ASSERT_TRUE(
        replace_file(dir / "config.toml", "a = 1", 0600, dir / "config.toml.tmp", TempName::Fixed));
    EXPECT_EQ(test::read_file(dir / "elsewhere"), "untouched");
    EXPECT_EQ(test::read_file(dir / "config.toml"), "a = 1");
}

TEST(RenameNoReplace, MovesToAFreeNameAndNeverOverAnExistingOne) {
    test::TempDir dir;
    test::write_file(dir / "cuts", "mine");
    test::write_file(dir / "kept", "earlier");
    fs::create_directory(dir / "folder");
    // Both an existing file and an existing directory count as taken, and must give the same
    // error.
    for (const char* taken : {"kept", "folder"}) {
        SCOPED_TRACE(taken);
        auto moved = rename_no_replace(dir / "cuts", dir / taken);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), std::errc::file_exists) << moved.error().message();
    }
    EXPECT_EQ(test::read_file(dir / "kept"), "earlier");
    // A refused move leaves the source in place, which the successful move below depends on.
    EXPECT_EQ(test::read_file(dir / "cuts"), "mine");

    ASSERT_TRUE(rename_no_replace(dir / "cuts", dir / "free"));
    EXPECT_EQ(test::read_file(dir / "free"), "mine");
    // "cuts" is absent from the list: the file was moved, not copied.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "free", "kept"}));
}

}  // namespace whole_file_test
}  // namespace sondrel
