/*
 * Plays the start after an export died: a journal and the files it names are laid down,
 * recover_interrupted_commits runs on the journals' folder, and the disk is compared with what
 * should remain. A Writing or Committing record is undone and a Committed one is finished, after
 * which the journal goes. If something named in it cannot be shown to be the export's own, nothing
 * is touched, the journal stays and one warning says why. Identities are read from the real files,
 * so each must be taken after its file is written and before recovery runs.
 */
#include "core/export/commit_recovery.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "core/export/export_commit.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace commit_recovery_test {

namespace fs = std::filesystem;
using test::files_in;
using test::read_file;
using test::write_file;

// A missing file is reported as a failure and an empty identity returned, so the test runs on to
// its other checks instead of throwing.
FileIdentity identity_of(const fs::path& path) {
    auto identity = file_identity(path);
    EXPECT_TRUE(identity.has_value()) << path;
    return identity.value_or(FileIdentity{});
}

// The made identity comes before the backup here but after it in CommitPair, so that pairs without
// a backup can leave off the last two arguments.
CommitPair pair_of(fs::path temp, fs::path final_path, std::optional<FileIdentity> made,
                   std::optional<fs::path> backup = {}, std::optional<FileIdentity> replaced = {}) {
    return CommitPair{std::move(temp), std::move(final_path), std::move(backup), made, replaced};
}

// A journal an export left, as the next start finds it.
fs::path leave_journal(const fs::path& folder, std::string_view text) {
    fs::create_directories(folder);
    const fs::path path = folder / "left.journal";
    write_file(path, text);
    return path;
}

// Must match the warning of the recovery code letter for letter, since the tests compare whole
// strings.
std::string left_alone(std::string_view why, const fs::path& journal) {
    return fmt::format(
        "an interrupted export was left as it was: {}; check the album it was writing, then "
        "delete {}",
        why, journal.string());
}

std::string not_made(const fs::path& foreign, const fs::path& journal) {
    return left_alone(fmt::format("{} is not a file it made", foreign.string()), journal);
}

// Runs `work` in `folder`, as a start run from there would.
void in_folder(const fs::path& folder, const std::function<void()>& work) {
    // The working folder belongs to the whole process, so it is put back before the next row runs.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    work();
    fs::current_path(before);
}

// Gives each test an album with the user's own files, a second tree outside it and a journals path
// that does not exist until a journal is left there.
class CommitRecovery : public ::testing::Test {
protected:
    // Also called by hand for every row of the table test, so it has to work on an emptied folder
    // as well as on a new one.
    void SetUp() override {
        fs::create_directories(album / "Photos");
        fs::create_directories(album / "Empty");
        fs::create_directories(dir / "elsewhere" / "Photos");
        fs::create_directories(dir / "elsewhere" / "Empty");
        write_file(album / "notes.txt", "the user's notes");
        write_file(album / "01 Title.flac", "the album's first track");
        write_file(album / "folder.jpg", "the album's cover");
        write_file(album / "Photos" / "cat.jpg", "a photo");
        write_file(dir / "elsewhere" / "Photos" / "dog.jpg", "another photo");
    }

    // Every file with its bytes and every folder, outside the journals' folder.
    std::map<fs::path, std::string> snapshot() const {
        // Keyed by path, so two snapshots compare equal whatever order the folders are walked in.
        // Folders are entries too, which makes a removed empty folder show up as a difference.
        std::map<fs::path, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.path().native().starts_with(journals.native())) continue;
            found[entry.path()] = entry.is_directory() ? "(folder)" : read_file(entry.path());
        }
        return found;
    }

    // Must stay the first member: album and journals are initialised from it in order of
    // declaration.
    test::TempDir dir;
    fs::path album = dir / "album";
    fs::path journals = dir / "journals";
};

// Each row makes one claim in the journal untrue or unacceptable and expects the same outcome:
// files, folders and journal unchanged, and exactly one warning.
TEST_F(CommitRecovery, LeavesEveryFileAJournalNamesButTheExportDidNotMakeAndSaysSo) {
    const fs::path track = album / "01 Title.flac";
    const fs::path track_temp = album / ".01 Title.flac.part.flac";
    const fs::path track_backup = album / ".01 Title.flac.old.part";
    const fs::path notes = album / "notes.txt";
    struct Row {
        const char* name;
        // A function rather than a ready text, because the files are rebuilt for each row and
        // their identities exist only after that.
        std::function<std::string()> journal;  // lays down what it needs; the journal's text
        fs::path foreign;                      // empty: the journal itself cannot be checked
        const char* why = nullptr;
        bool relative = false;
    };
    auto text = [](CommitStage stage, std::vector<CommitPair> pairs,
                   std::vector<CreatedFolder> folders = {}) {
        return journal_text(CommitRecord{std::move(pairs), std::move(folders), stage});
    };
    // In the first two rows the recorded identity is really that of the notes, so a matching
    // identity is not enough: the path must also be one an export would use for that target's
    // temporary.
    const Row rows[] = {
        {"a user's file as a temporary, still writing",
         [&] { return text(CommitStage::Writing, {pair_of(notes, track, identity_of(notes))}); },
         notes},
        {"a user's file as a temporary, committed",
         [&] { return text(CommitStage::Committed, {pair_of(notes, track, identity_of(notes))}); },
         notes},
        {"a user's file as a committed backup",
         [&] {
             // Both identities match here, the track as made and the notes as replaced. The
             // backup's name alone gives it away, and finishing the commit would delete the notes.
             return text(CommitStage::Committed, {pair_of(track_temp, track, identity_of(track),
                                                          notes, identity_of(notes))});
         },
         notes},
        {"a user's file as an uncommitted backup",
         [&] {
             // The same pair before the commit: undoing it would put the notes in the track's
             // place, so both would lose their own name or bytes.
             return text(CommitStage::Committing, {pair_of(track_temp, track, identity_of(track),
                                                           notes, identity_of(notes))});
         },
         notes},
        {"a user's folder as a backup",
         [&] {
             return text(CommitStage::Committing,
                         {pair_of(album / ".02 Second.flac.part.flac", album / "02 Second.flac",
                                  identity_of(notes), dir / "elsewhere" / "Photos",
                                  FileIdentity{1, 2, 3})});
         },
         dir / "elsewhere" / "Photos"},
        {"a user's folder at the backup's own name",
         [&] {
             // The name is exactly the one a backup of this track gets, but a folder with a file
             // in it stands there.
             fs::create_directories(track_backup);
             write_file(track_backup / "kept.txt", "kept");
             return text(CommitStage::Committing, {pair_of(track_temp, track, identity_of(notes),
                                                           track_backup, identity_of(track))});
         },
         track_backup},
        {"the target as its own backup",
         [&] {
             // Name and identity both belong to an existing file, yet a backup has to differ from
             // its target.
             return text(CommitStage::Committing, {pair_of(track_temp, track, identity_of(notes),
                                                           track, identity_of(track))});
         },
         track},
        {"relative paths",
         [&] {
             // Run from inside the album, so the relative name does reach a real track whose
             // identity matches. With no backup recorded, undoing would delete that track.
             return text(CommitStage::Committing, {pair_of(".01 Title.flac.part.flac",
                                                           "01 Title.flac", identity_of(track))});
         },
         "01 Title.flac", nullptr, true},
        {"a stale journal whose new track was replaced by another file",
         [&] {
             // One byte more in the recorded size is enough: the file now at the target is no
             // longer the one the export put there.
             FileIdentity other = identity_of(track);
             other.size_bytes += 1;
             return text(CommitStage::Committing, {pair_of(track_temp, track, other)});
         },
         track},
        {"a stale journal whose new cover was replaced by another file",
         [&] {
             return text(
                 CommitStage::Committing,
                 {pair_of(album / ".folder.jpg.part", album / "folder.jpg", identity_of(notes))});
         },
         album / "folder.jpg"},
        {"a stale journal whose backup's name now holds another file",
         [&] {
             // The new track matches, so the commit could be finished, but the file at the
             // backup's name is not the one that was replaced and must not be deleted.
             write_file(track_backup, "someone else's");
             return text(CommitStage::Committed, {pair_of(track_temp, track, identity_of(track),
                                                          track_backup, identity_of(notes))});
         },
         track_backup},
        {"a stale journal whose temporary's name now holds another file",
         [&] {
             // Right name, wrong identity: the opposite of the first row.
             write_file(track_temp, "another export's");
             return text(CommitStage::Writing, {pair_of(track_temp, track, identity_of(notes))});
         },
         track_temp},
        {"a temporary never recorded as made that holds bytes",
         [&] {
             // Without a recorded identity a temporary passes as the export's own only while it is
             // empty, as the next test shows. Bytes in it mean someone else may have written them.
             write_file(track_temp, "another export's");
             return text(CommitStage::Writing, {pair_of(track_temp, track, std::nullopt)});
         },
         track_temp},
        {"a created folder whose identity differs",
         [&] {
             // The target lies in this folder, so the changed inode number is the one thing wrong.
             // The folder is empty and could otherwise be removed.
             return text(
                 CommitStage::Writing,
                 {pair_of(album / "Empty" / ".x.part", album / "Empty" / "x", std::nullopt)},
                 {{album / "Empty", *folder_inode(album / "Empty") + 1}});
         },
         album / "Empty"},
        {"a created folder that holds no target",
         [&] {
             // Here the inode number is right, but no pair has its target in the folder, so the
             // export had no reason to create it.
             return text(
                 CommitStage::Writing, {pair_of(track_temp, track, std::nullopt)},
                 {{dir / "elsewhere" / "Empty", *folder_inode(dir / "elsewhere" / "Empty")}});
         },
         dir / "elsewhere" / "Empty"},
        {"a journal of the first format",
         [&] {
             // Lengths are counted in bytes of the native path. The record names the notes as a
             // temporary of a committed export, and the format alone is reason enough to leave
             // them.
             return fmt::format("sondrel export commit\npair {}:{},{}:{},0:,\nend\ncommitted\n",
                                notes.native().size(), notes.native(), track.native().size(),
                                track.native());
         },
         {},
         "its record comes from an older version and cannot be checked"},
        {"a damaged journal",
         [&] { return std::string("sondrel export commit 2\nsomething else\n"); },
         {},
         "its record cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row from the same tree, since some rows add files or folders that would
        // change the next one.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        SetUp();
        // Has to come after SetUp and before the snapshot: it reads identities of the fresh files
        // and may add files that belong to the starting state. From here on the name hides the
        // function journal_text, which the rows reach through the text lambda above.
        const std::string journal_text = row.journal();
        const fs::path journal = leave_journal(journals, journal_text);
        const auto before = snapshot();

        std::vector<std::string> warnings;
        in_folder(row.relative ? album : dir.path(),
                  [&] { warnings = recover_interrupted_commits(journals); });

        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(files_in(journals), std::vector<fs::path>{journal});
        EXPECT_EQ(read_file(journal), journal_text);
        const std::string expected =
            row.why ? left_alone(row.why, journal) : not_made(row.foreign, journal);
        EXPECT_EQ(warnings, std::vector<std::string>{expected});
    }
}

TEST_F(CommitRecovery, AStartClearsWhatAnExportLeftWhileItWrote) {
    const fs::path made = album / "New";
    // Covers a kill after the identities were written to the journal and one before, when the
    // journal has just the names.
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded);
        // Needed in both passes, because recovery removes the folder at the end of the first.
        fs::create_directories(made);
        // Each temporary with its target; the last under the name taken when the usual one is
        // another target's.
        const std::pair<fs::path, fs::path> pairs[] = {
            {made / ".01 A.flac.part.flac", made / "01 A.flac"},
            {made / ".folder.jpg.part", made / "folder.jpg"},
            {album / ".02 B.flac.Xy12Zw.part.flac", album / "02 B.flac"}};
        CommitRecord record{{}, {{made, *folder_inode(made)}}, CommitStage::Writing};
        for (const auto& [temp, final_path] : pairs) {
            write_file(temp, "");
            // Taken while the file is empty. The write below grows it from 0 to 15 bytes, and
            // recovery must still know it as its own, so the size cannot decide while the stage is
            // Writing.
            std::optional<FileIdentity> created;
            if (recorded) created = identity_of(temp);
            record.pairs.push_back(pair_of(temp, final_path, created));
            // A kill while writing leaves as many bytes as were written.
            if (recorded) write_file(temp, "part of a track");
        }
        const auto before_notes = read_file(album / "notes.txt");
        leave_journal(journals, journal_text(record));
        EXPECT_TRUE(recover_interrupted_commits(journals).empty());
        for (const auto& pair : pairs) EXPECT_FALSE(fs::exists(pair.first)) << pair.first;
        // The folder can go because its temporaries went first and left it empty.
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(files_in(journals).empty());
        EXPECT_EQ(read_file(album / "notes.txt"), before_notes);
    }
}

TEST_F(CommitRecovery, WaitsForAFolderThatIsNotThere) {
    // The album's folder is gone (a disk not mounted): nothing can be put back yet.
    const fs::path disk = dir / "disk";
    // The list of created folders is empty, so the missing folder is one the export found there.
    // It may come back with the old file in it, which is why the journal is kept, without a
    // warning.
    CommitRecord away{{pair_of(disk / ".t.part", disk / "t", FileIdentity{1, 2, 3},
                               disk / ".t.old.part", FileIdentity{4, 5, 6})},
                      {},
                      CommitStage::Committing};
    leave_journal(journals, journal_text(away));
    EXPECT_TRUE(recover_interrupted_commits(journals).empty());
    EXPECT_EQ(files_in(journals).size(), 1u);

    // A folder the export made itself and then removed holds nothing to put back.
    fs::remove_all(journals);
    const fs::path made = dir / "new";
    // The same missing folder, but now listed as created by the export. With nothing left to
    // compare, the inode number 42 does not matter and the journal is removed.
    CommitRecord own{{pair_of(made / ".t.part", made / "t", FileIdentity{1, 2, 3})},
                     {{made, 42}},
                     CommitStage::Committing};
    leave_journal(journals, journal_text(own));
    EXPECT_TRUE(recover_interrupted_commits(journals).empty());
    EXPECT_TRUE(files_in(journals).empty());
}

TEST_F(CommitRecovery, UndoesAnUnfinishedCommitAndFinishesACommittedOne) {
    const fs::path root = dir / "work";
    fs::create_directories(root);
    // Stopped with the first target replaced and the second not yet: the old files come back.
    write_file(root / ".one.old.part", "old one");
    write_file(root / "one", "new one");
    write_file(root / "two", "old two");
    // Pair two is stopped between backup and rename: target and backup are one file under two
    // names, so the identity of either serves as the replaced one.
    fs::create_hard_link(root / "two", root / ".two.old.part");
    write_file(root / ".two.part", "new two");
    fs::create_directory(root / "made");
    // Pair three had no old file and so no backup. Undoing it means deleting the temporary and
    // then the folder made for it.
    write_file(root / "made/.three.part", "new three");
    CommitRecord record{{pair_of(root / ".one.part", root / "one", identity_of(root / "one"),
                                 root / ".one.old.part", identity_of(root / ".one.old.part")),
                         pair_of(root / ".two.part", root / "two", identity_of(root / ".two.part"),
                                 root / ".two.old.part", identity_of(root / "two")),
                         pair_of(root / "made/.three.part", root / "made/three",
                                 identity_of(root / "made/.three.part"))},
                        {{root / "made", *folder_inode(root / "made")}},
                        CommitStage::Committing};
    leave_journal(journals, journal_text(record));
    EXPECT_TRUE(recover_interrupted_commits(journals).empty());
    EXPECT_EQ(read_file(root / "one"), "old one");
    EXPECT_EQ(read_file(root / "two"), "old two");
    EXPECT_EQ(files_in(root).size(), 2u);  // one and two
    EXPECT_TRUE(files_in(journals).empty());

    // Stopped after every new file was in place, with one backup deleted: the rest go.
    write_file(root / "one", "new one");
    write_file(root / ".two.old.part", "old two");
    write_file(root / "two", "new two");
    // The same record now stands for the other side of the commit point, where recovery goes
    // forward and keeps the new files.
    record.stage = CommitStage::Committed;
    // The first half removed the third pair's folder, so that pair and its folder leave the
    // record.
    record.pairs.pop_back();
    record.created_folders.clear();
    // The files were written anew, so their identities are read again. The first pair's backup is
    // gone, and its old identity can stay because a deleted backup is an accepted state.
    record.pairs[0].made = identity_of(root / "one");
    record.pairs[1].made = identity_of(root / "two");
    record.pairs[1].replaced = identity_of(root / ".two.old.part");
    leave_journal(journals, journal_text(record));
    EXPECT_TRUE(recover_interrupted_commits(journals).empty());
    EXPECT_EQ(read_file(root / "one"), "new one");
    EXPECT_EQ(read_file(root / "two"), "new two");
    EXPECT_EQ(files_in(root).size(), 2u);
    EXPECT_TRUE(files_in(journals).empty());
}

}  // namespace commit_recovery_test
}  // namespace sondrel
