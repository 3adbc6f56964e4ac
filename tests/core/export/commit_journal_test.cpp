/*
 * Checks a commit journal first as text, then as a file in a folder. A record is turned into text
 * and read back, and the full text is cut at each length below its whole to see which state a
 * reader gets. The sections come in a fixed order, head, made, commit and the committed line, and
 * a section counts once its last byte is there. The file tests go through create, append,
 * claim_left and remove, where holding a journal object keeps other claims away.
 */
#include "core/export/commit_journal.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/export/export_commit.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::files_in;
using test::read_file;
using test::write_file;

CommitRecord awkward_record(CommitStage stage) {
    // Names may hold the format's own marks, line breaks and bytes that are not UTF-8.
    CommitRecord record{{{"a/.1:2,3.part.flac", "a/1:2,3.flac", {}, {}, {}},
                         {"a/.x\ny.part", "a/x\ny", {}, {}, {}},
                         {std::string("b/.\xff\xfe.part"), std::string("b/\xff\xfe"), {}, {}, {}}},
                        {{"b", 7}, {"b/c", 18446744073709551615u}},
                        stage};
    // Pair 0 gets 10, 0, -5 and pair 2 gets 12, 40, -3, so zero and negative numbers go through
    // the text too.
    for (std::size_t i = 0; i < record.pairs.size(); ++i)
        record.pairs[i].made = FileIdentity{10 + i, 20 * i, -5 + static_cast<std::int64_t>(i)};
    // Backups belong to the commit section: text that ends before it reads back without them, so a
    // Writing record has none to compare.
    if (stage != CommitStage::Writing) {
        record.pairs[0].backup = "a/.1:2,3.flac.old.part";
        record.pairs[0].replaced = FileIdentity{1, 2, 1'700'000'000'123'456'789};
    }
    return record;
}

TEST(CommitJournal, ReadsBackWhatItWroteWhateverThePathsHold) {
    for (auto stage : {CommitStage::Writing, CommitStage::Committing, CommitStage::Committed}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const CommitRecord record = awkward_record(stage);
        EXPECT_EQ(read_journal_text(journal_text(record)), record);
    }
    // Without identities the record matches what a reader gets from the head alone.
    CommitRecord named_only = awkward_record(CommitStage::Writing);
    for (auto& pair : named_only.pairs) pair.made.reset();
    EXPECT_EQ(read_journal_text(journal_text(named_only)), named_only);
    EXPECT_EQ(read_journal_text(journal_text(CommitRecord{})), CommitRecord{});
}

TEST(CommitJournal, ASectionCutShortCountsAsNeverWritten) {
    const CommitRecord committed = awkward_record(CommitStage::Committed);
    // The states a cut journal may read as are built from one record, each lacking what the later
    // sections add.
    CommitRecord named_only = committed;
    for (auto& pair : named_only.pairs) {
        pair.made.reset();
        pair.backup.reset();
        pair.replaced.reset();
    }
    named_only.stage = CommitStage::Writing;
    CommitRecord made = awkward_record(CommitStage::Writing);
    CommitRecord committing = committed;
    committing.stage = CommitStage::Committing;

    const std::string head = journal_head_text(named_only);
    const std::string with_made = head + journal_made_text(made);
    const std::string with_commit = with_made + journal_commit_text(committing);
    const std::string whole = with_commit + std::string(kJournalCommittedLine);
    // Stops one byte short of the whole, which is checked after the loop. A cut exactly at
    // head.size() already yields named_only, and a partial committed line still reads as
    // committing.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        auto read = read_journal_text(std::string_view(whole).substr(0, size));
        if (size < head.size()) {
            // The head was never synced: nothing it names was made yet.
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), JournalFault::Unfinished);
        } else if (size < with_made.size()) {
            EXPECT_EQ(read, named_only);
        } else if (size < with_commit.size()) {
            EXPECT_EQ(read, made);
        } else {
            EXPECT_EQ(read, committing);
        }
    }
    EXPECT_EQ(read_journal_text(whole), committed);
    // A commit whose temporaries were not made by the export has no "made" section.
    EXPECT_EQ(read_journal_text(head + journal_commit_text(committing)), committing);

    // A tail counts as unfinished only if it could still grow into a valid section. One byte of
    // the made section after the head is a cut, but "x" is damage. Repeated or misordered
    // sections, a length such as 9x and a negative folder number are damage as well.
    for (std::string damaged :
         {std::string("sondrel export commit 2\nmove 1:a,\nend\n"), std::string("not a journal"),
          head + "x", whole + "committed\n", head + "commit\n" + "made\n",
          std::string("sondrel export commit 2\npair 9x:a,\n"), with_made + journal_made_text(made),
          std::string("sondrel export commit 2\nfolder 1:a,-1,\nend\n")}) {
        SCOPED_TRACE(damaged);
        auto read = read_journal_text(damaged);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), JournalFault::Damaged);
    }
}

TEST(CommitJournal, TellsAJournalOfTheFirstFormatWithoutReadingItsPaths) {
    // The number before each colon is the path's length in bytes: "/a/.t" has 5, "/a/t" has 4, and
    // 0 stands before an empty path.
    const std::string old_text =
        "sondrel export commit\npair 5:/a/.t,4:/a/t,0:,\nfolder 2:/a,\nend\n";
    for (const std::string& text : {old_text, old_text + "committed\n", old_text + "commi"}) {
        SCOPED_TRACE(text);
        auto read = read_journal_text(text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), JournalFault::OldFormat);
    }
    // Dropping two bytes leaves "en" of the end line, so the head is incomplete and that outranks
    // the old format.
    auto cut = read_journal_text(old_text.substr(0, old_text.size() - 2));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), JournalFault::Unfinished);
}

TEST(CommitJournal, IsLeftAloneWhileItsExportHoldsIt) {
    test::TempDir dir;
    const fs::path folder = dir / "config" / "export-journals";
    const CommitRecord record = awkward_record(CommitStage::Committing);
    std::optional<CommitJournal> held;
    {
        auto journal = CommitJournal::create(folder, record);
        ASSERT_TRUE(journal.has_value()) << journal.error().message();
        EXPECT_EQ(files_in(folder), std::vector<fs::path>{journal->path()});
        // Creating writes just the head, although the record already holds identities and backups.
        EXPECT_EQ(read_file(journal->path()), journal_head_text(record));
        EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
        // No made section comes before this, yet the claimed record has its made identities, so
        // the commit text must carry them too.
        ASSERT_TRUE(journal->append(journal_commit_text(record)).has_value());
        ASSERT_TRUE(journal->append(kJournalCommittedLine).has_value());
        // The hold has to move with the object: the emptied local dies at the brace, and the next
        // claim must still find nothing.
        held = std::move(*journal);
    }
    EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
    held.reset();  // the export died: the journal stays

    auto claimed = CommitJournal::claim_left(folder);
    ASSERT_EQ(claimed.size(), 1u);
    CommitRecord committed = record;
    committed.stage = CommitStage::Committed;
    EXPECT_EQ(claimed[0].second, committed);
    // The first claim is still alive in claimed, so it holds the journal against a second one.
    EXPECT_TRUE(CommitJournal::claim_left(folder).empty());
    claimed[0].first.remove();
    EXPECT_TRUE(files_in(folder).empty());
}

TEST(CommitJournal, ClaimsUnfinishedAndDamagedJournalsWithWhatTheyHold) {
    test::TempDir dir;
    write_file(dir / "cut.journal", "sondrel export co");
    write_file(dir / "bad.journal", "sondrel export commit 2\nsomething else\n");
    write_file(dir / "other.txt", "sondrel export co");
    auto claimed = CommitJournal::claim_left(dir.path());
    // Folder iteration has no fixed order, so sorting by path is what makes the indexes below
    // valid.
    std::sort(claimed.begin(), claimed.end(),
              [](const auto& a, const auto& b) { return a.first.path() < b.first.path(); });
    // The .txt file has the same text as the cut journal and is passed over, so the extension
    // decides.
    ASSERT_EQ(claimed.size(), 2u);
    EXPECT_EQ(claimed[0].first.path(), dir / "bad.journal");
    EXPECT_EQ(claimed[0].second, std::unexpected(JournalFault::Damaged));
    EXPECT_EQ(claimed[1].first.path(), dir / "cut.journal");
    EXPECT_EQ(claimed[1].second, std::unexpected(JournalFault::Unfinished));
}

}  // namespace
}  // namespace sondrel
