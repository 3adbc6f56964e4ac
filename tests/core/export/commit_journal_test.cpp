#include "core/export/commit_journal.hpp"

#include <gtest/gtest.h>

#include "core/export/export_commit.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

CommitRecord awkward_record() {
    // Names may hold the format's own marks, line breaks and bytes that are not UTF-8.
    return CommitRecord{
        {{"a/.1:2,3.part.flac", "a/1:2,3.flac", "a/.1:2,3.flac.old.part"},
         {"a/.x\ny.part", "a/x\ny", std::nullopt},
         {std::string("b/.\xff\xfe.part"), std::string("b/\xff\xfe"), std::nullopt}},
        {"b", "b/c"},
        false};
}

TEST(CommitJournal, ReadsBackWhatItWroteWhateverThePathsHold) {
    for (bool committed : {false, true}) {
        CommitRecord record = awkward_record();
        record.committed = committed;
        EXPECT_EQ(read_journal_text(journal_text(record)), record);
    }
    EXPECT_EQ(read_journal_text(journal_text(CommitRecord{})), CommitRecord{});
}

TEST(CommitJournal, TellsAJournalCutShortFromADamagedOne) {
    const CommitRecord record = awkward_record();
    const std::string text = journal_text(record);
    const std::size_t end = text.size();
    // Up to its end line a cut journal was never finished; after it, a cut mark was never synced.
    for (std::size_t size = 0; size < end; ++size) {
        SCOPED_TRACE(size);
        auto read = read_journal_text(std::string_view(text).substr(0, size));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), JournalFault::Unfinished);
    }
    CommitRecord committed = record;
    committed.committed = true;
    const std::string marked = journal_text(committed);
    for (std::size_t size = end; size < marked.size(); ++size)
        EXPECT_EQ(read_journal_text(std::string_view(marked).substr(0, size)), record);

    for (std::string damaged :
         {std::string("sondrel export commit\nmove 1:a,\nend\n"), std::string("not a journal"),
          text + "x", marked + "committed\n", std::string("sondrel export commit\npair 9x:a,\n")}) {
        SCOPED_TRACE(damaged);
        auto read = read_journal_text(damaged);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), JournalFault::Damaged);
    }
}

TEST(CommitJournal, IsLeftAloneWhileItsExportHoldsIt) {
    test::TempDir dir;
    const fs::path folder = dir / "config" / "export-journals";
    const CommitRecord record = awkward_record();
    std::optional<CommitJournal> held;
    {
        auto journal = CommitJournal::create(folder, record);
        ASSERT_TRUE(journal.has_value()) << journal.error().message();
        EXPECT_EQ(files_in(folder), std::vector<fs::path>{journal->path()});
        EXPECT_EQ(read_file(journal->path()), journal_text(record));
        EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
        ASSERT_TRUE(journal->mark_committed().has_value());
        held = std::move(*journal);
    }
    EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
    held.reset();  // the export died: the journal stays

    auto claimed = CommitJournal::claim_left(folder);
    ASSERT_EQ(claimed.size(), 1u);
    CommitRecord committed = record;
    committed.committed = true;
    EXPECT_EQ(claimed[0].second, committed);
    EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
    claimed[0].first.remove();
    EXPECT_TRUE(files_in(folder).empty());
}

TEST(CommitJournal, AnUnfinishedJournalIsClaimedWithoutARecordAndADamagedOneIsNot) {
    test::TempDir dir;
    write_file(dir / "cut.journal", "sondrel export co");
    write_file(dir / "bad.journal", "sondrel export commit\nsomething else\n");
    write_file(dir / "other.txt", "sondrel export co");
    auto claimed = CommitJournal::claim_left(dir.path());
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(claimed[0].first.path(), dir / "cut.journal");
    EXPECT_EQ(claimed[0].second, std::nullopt);
}

TEST(CommitJournal, ARecoveryWaitsForAFolderThatIsNotThere) {
    test::TempDir dir;
    const fs::path journals = dir / "journals";
    // The album's folder is gone (a disk not mounted): nothing can be put back yet.
    CommitRecord away{
        {{dir / "disk/.t.part", dir / "disk/t", dir / "disk/.t.old.part"}}, {}, false};
    ASSERT_TRUE(CommitJournal::create(journals, away).has_value());
    recover_interrupted_commits(journals);
    EXPECT_EQ(files_in(journals).size(), 1u);

    // A folder the export made itself and then removed holds nothing to put back.
    fs::remove_all(journals);
    CommitRecord own{{{dir / "new/.t.part", dir / "new/t", std::nullopt}}, {dir / "new"}, false};
    ASSERT_TRUE(CommitJournal::create(journals, own).has_value());
    recover_interrupted_commits(journals);
    EXPECT_TRUE(files_in(journals).empty());
}

TEST(CommitJournal, ARecoveryUndoesAnUnfinishedCommitAndFinishesACommittedOne) {
    test::TempDir dir;
    const fs::path journals = dir / "journals";
    // Stopped with the first target replaced and the second not yet: the old files come back.
    write_file(dir / ".one.old.part", "old one");
    write_file(dir / "one", "new one");
    write_file(dir / "two", "old two");
    fs::create_hard_link(dir / "two", dir / ".two.old.part");
    write_file(dir / ".two.part", "new two");
    fs::create_directory(dir / "made");
    write_file(dir / "made/.three.part", "new three");
    CommitRecord record{{{dir / ".one.part", dir / "one", dir / ".one.old.part"},
                         {dir / ".two.part", dir / "two", dir / ".two.old.part"},
                         {dir / "made/.three.part", dir / "made/three", std::nullopt}},
                        {dir / "made"},
                        false};
    ASSERT_TRUE(CommitJournal::create(journals, record).has_value());
    recover_interrupted_commits(journals);
    EXPECT_EQ(read_file(dir / "one"), "old one");
    EXPECT_EQ(read_file(dir / "two"), "old two");
    EXPECT_EQ(files_in(dir.path()).size(), 3u);  // one, two and the journals' folder
    EXPECT_TRUE(files_in(journals).empty());

    // Stopped after every new file was in place, with one backup deleted: the rest go.
    write_file(dir / "one", "new one");
    write_file(dir / ".two.old.part", "old two");
    write_file(dir / "two", "new two");
    record.committed = true;
    record.pairs.pop_back();
    record.created_folders.clear();
    ASSERT_TRUE(CommitJournal::create(journals, record).has_value());
    recover_interrupted_commits(journals);
    EXPECT_EQ(read_file(dir / "one"), "new one");
    EXPECT_EQ(read_file(dir / "two"), "new two");
    EXPECT_EQ(files_in(dir.path()).size(), 3u);
    EXPECT_TRUE(files_in(journals).empty());
}

}  // namespace
}  // namespace sondrel
