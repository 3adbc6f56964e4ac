/*
 * Checks how an export puts its files in place: under which names, in which folders, and what is
 * left after success or failure. A caller prepares folders, registers pairs of temporary and
 * target, calls commit and then finish, which drops the backups. A commit object destroyed before
 * finish undoes its work, so several tests use an inner scope and look at the disk after it
 * closes.
 */
#include "core/export/export_commit.hpp"

#include <gtest/gtest.h>

#include "support/export_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(ExportCommit, NamesCoverTemporaryAndBackupFiles) {
    EXPECT_EQ(cover_file_paths({"a", "b/c"}, CoverArt{{}, false}),
              (std::vector<fs::path>{"a/folder.jpg", "b/c/folder.jpg"}));
    EXPECT_EQ(cover_file_paths({"a"}, CoverArt{{}, true}), std::vector<fs::path>{"a/folder.png"});
    // Four tracks give two folders, in the order first seen. The doubled slash in the last path
    // does not make a third.
    EXPECT_EQ(track_folders({"o/A/1.flac", "o/B/2.flac", "o/A/3.flac", "o/A//4.flac"}, "o"),
              (std::vector<fs::path>{"o/A", "o/B"}));
    EXPECT_EQ(temporary_cover_path("x/folder.jpg"), fs::path("x/.folder.jpg.part"));
    // The extension is repeated at the end, so the temporary still has the ending of its format.
    EXPECT_EQ(temporary_track_path("x/01 A.flac", "flac"), fs::path("x/.01 A.flac.part.flac"));
    EXPECT_EQ(backup_path("x/01 A.flac"), fs::path("x/.01 A.flac.old.part"));
}

TEST(ExportCommit, RemovesOnlyTheFoldersItCreated) {
    test::TempDir dir;
    fs::create_directory(dir / "A");
    ExportCommit commit;
    ASSERT_TRUE(commit.prepare_folder(dir / "A/B/C").has_value());
    ASSERT_TRUE(commit.prepare_folder(dir / "A/B/D").has_value());
    ASSERT_TRUE(commit.prepare_folder(dir / "A/B/C").has_value());
    // A was there before and is not listed. Parents come before children, and preparing A/B/C a
    // second time adds nothing.
    EXPECT_EQ(commit.created_folders(),
              (std::vector<fs::path>{dir / "A/B", dir / "A/B/C", dir / "A/B/D"}));
    write_file(dir / "A/B/D/user.txt", "not ours");
    // The user's file keeps D, and D in turn keeps A/B, while the empty C can go.
    commit.roll_back();
    EXPECT_TRUE(fs::exists(dir / "A/B/D/user.txt"));  // a folder that is not empty stays
    EXPECT_FALSE(fs::exists(dir / "A/B/C"));
}

TEST(ExportCommit, AFolderFailingHalfwayLeavesNoFolderBehind) {
    test::TempDir dir;
    // Common file systems allow 255 bytes in a name, so the 300 fail only at the third level, with
    // A and A/B still to be cleaned up.
    fs::path too_long = dir / "A" / "B" / std::string(300, 'x') / "C";
    {
        ExportCommit commit;
        auto prepared = commit.prepare_folder(too_long);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error().message(),
                  "could not write " + too_long.string() + ": File name too long");
    }
    EXPECT_FALSE(fs::exists(dir / "A"));
}

TEST(ExportCommit, AFileInPlaceOfAFolderFailsNamingTheFolder) {
    test::TempDir dir;
    write_file(dir / "Artist", "a file");
    // In both cases the message names the folder asked for, even when the file in the way is its
    // parent.
    for (fs::path folder : {dir / "Artist", dir / "Artist" / "Album"}) {
        SCOPED_TRACE(folder.string());
        ExportCommit commit;
        auto prepared = commit.prepare_folder(folder);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error().message(),
                  "could not write " + folder.string() + ": Not a directory");
    }
    EXPECT_EQ(read_file(dir / "Artist"), "a file");
}

TEST(ExportCommit, ReplacesFilesAndLinksThenDeletesTheBackups) {
    test::TempDir dir;
    write_file(dir / "one", "old one");
    // The link points at the other target, so a replacement that followed it would put "new two"
    // into one.
    fs::create_symlink("one", dir / "two");
    write_file(dir / ".one.part", "new one");
    write_file(dir / ".two.part", "new two");
    ExportCommit commit;
    commit.add_pair(dir / ".one.part", dir / "one");
    commit.add_pair(dir / ".two.part", dir / "two");
    ASSERT_TRUE(commit.commit().has_value());
    commit.finish();
    EXPECT_EQ(read_file(dir / "one"), "new one");
    EXPECT_EQ(read_file(dir / "two"), "new two");
    EXPECT_FALSE(fs::is_symlink(dir / "two"));
    // Two entries in all means that temporaries and backups are both gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ExportCommit, AFailedRenamePutsFilesAndLinksBack) {
    test::TempDir dir;
    write_file(dir / "one", "old one");
    fs::create_symlink("nowhere", dir / "two");
    // A folder cannot be replaced by a file, so the third pair fails after the first two were
    // handled and there is something to undo.
    fs::create_directory(dir / "three");
    for (const char* name : {".one.part", ".two.part", ".three.part"})
        write_file(dir / name, "new");
    std::string before = test::tree_listing(dir.path());
    {
        ExportCommit commit;
        for (const char* name : {"one", "two", "three"}) {
            // Registered for clean-up so that rolling back also deletes the temporary itself.
            commit.add_clean_up(dir / (std::string(".") + name + ".part"));
            commit.add_pair(dir / (std::string(".") + name + ".part"), dir / name);
        }
        auto committed = commit.commit();
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().message(),
                  "could not write " + (dir / "three").string() + ": Is a directory");
        // Destroyed unfinished: rolls back.
    }
    EXPECT_EQ(read_file(dir / "one"), "old one");
    EXPECT_EQ(fs::read_symlink(dir / "two"), fs::path("nowhere"));
    EXPECT_TRUE(fs::is_directory(dir / "three"));
    std::string after = test::tree_listing(dir.path());
    // Backups end in .old.part, so this one search rules out leftovers of both kinds.
    EXPECT_EQ(after.find(".part"), std::string::npos) << after;
}

TEST(ExportCommit, ListsWhatExistsWithoutFollowingLinks) {
    test::TempDir dir;
    write_file(dir / "file", "");
    fs::create_directory(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling");
    std::vector<fs::path> paths = {dir / "missing", dir / "dangling", dir / "file", dir / "folder"};
    // The dangling link counts as existing, because the link itself occupies the name. The order
    // of the input is kept.
    EXPECT_EQ(existing_paths(paths),
              (std::vector<fs::path>{dir / "dangling", dir / "file", dir / "folder"}));
}

}  // namespace
}  // namespace sondrel
