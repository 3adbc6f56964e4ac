/*
 * Turns a commit record into journal text and reads such text back, telling a text that was cut
 * short from one that is wrong. Writing appends length-prefixed paths and comma-ended numbers;
 * reading passes one JournalCursor from the head through the "made" and "commit" sections in file
 * order. The cursor's ran_out flag is the state they share: after a failed read it decides between
 * a text that merely stopped and a damaged one. The put functions and the cursor's readers mirror
 * each other field for field, so they must change together.
 */
#include "core/export/journal_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/util/assert.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

// The two first lines part after "commit", at a space against a newline, so a whole line matches
// just one of them. A text that stops before that point is reported as Unfinished.
constexpr std::string_view kFirstLine = "sondrel export commit 2\n";
// The first format named its files without their identities.
constexpr std::string_view kOldFirstLine = "sondrel export commit\n";
constexpr std::string_view kPairLine = "pair ";
constexpr std::string_view kFolderLine = "folder ";
constexpr std::string_view kEndLine = "end\n";
constexpr std::string_view kMadeLine = "made\n";
constexpr std::string_view kCommitLine = "commit\n";

// With the byte count in front, a path may itself hold commas, colons or newlines: "/a,b" becomes
// "4:/a,b,". An empty path becomes "0:,".
void put_path(std::string& out, const fs::path& path) {
    const std::string& bytes = path.native();
    out += fmt::format("{}:", bytes.size());
    out += bytes;
    out += ',';
}

// The closing comma marks the number as whole. Without it, "12" left over from a cut "123," would
// read as a valid number.
template <class Number>
void put_number(std::string& out, Number number) {
    out += fmt::format("{},", number);
}

// JournalCursor::identity reads the three in this order. They are plain numbers, so a swapped pair
// would often parse without complaint and give a wrong identity.
void put_identity(std::string& out, const FileIdentity& identity) {
    put_number(out, identity.inode);
    put_number(out, identity.size_bytes);
    put_number(out, identity.modified_ns);
}

// Reads the text front to back; `ran_out` tells a text cut short from one that is wrong.
class JournalCursor {
public:
    explicit JournalCursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_text.empty(); }
    bool ran_out() const { return m_ran_out; }

    // Leaves the text as it is when the word does not match, so callers can try one word after
    // another at the same place.
    bool take(std::string_view word) {
        if (m_text.starts_with(word)) {
            m_text.remove_prefix(word.size());
            return true;
        }
        // The rest is a beginning of the word, so the text may just have stopped: "en" sets the
        // flag for "end\n", "ex" does not. An empty rest sets it too.
        if (word.starts_with(m_text)) m_ran_out = true;
        return false;
    }

    std::optional<fs::path> path() {
        auto size = number<std::size_t>(':');
        if (!size) return std::nullopt;
        // The closing comma needs one byte beyond the path, hence <=. For "3:a/b," four bytes
        // remain after the colon; with three, the text was cut before its comma.
        if (m_text.size() <= *size) {
            m_ran_out = true;
            return std::nullopt;
        }
        if (m_text[*size] != ',') return std::nullopt;
        fs::path path(std::string(m_text.substr(0, *size)));
        m_text.remove_prefix(*size + 1);
        return path;
    }

    // The digits must fill the whole stretch up to `end`. An empty stretch, a stray character or a
    // value too large for the type gives nullopt and leaves the text where it was.
    template <class Number>
    std::optional<Number> number(char end = ',') {
        std::size_t stop = m_text.find(end);
        if (stop == std::string_view::npos) {
            // Without a terminator, a rest of digits and minus signs is a number cut short: "17"
            // sets the flag, "17x" counts as wrong.
            if (m_text.find_first_not_of("-0123456789") == std::string_view::npos) m_ran_out = true;
            return std::nullopt;
        }
        Number value{};
        auto [last, problem] = std::from_chars(m_text.data(), m_text.data() + stop, value);
        if (stop == 0 || problem != std::errc() || last != m_text.data() + stop)
            return std::nullopt;
        m_text.remove_prefix(stop + 1);
        return value;
    }

    std::optional<FileIdentity> identity() {
        auto inode = number<std::uint64_t>();
        if (!inode) return std::nullopt;
        auto size = number<std::uint64_t>();
        if (!size) return std::nullopt;
        auto modified = number<std::int64_t>();
        if (!modified) return std::nullopt;
        return FileIdentity{*inode, *size, *modified};
    }

private:
    std::string_view m_text;
    bool m_ran_out = false;
};

// The head's lines after its first; false when they are cut short or wrong.
bool read_head(JournalCursor& cursor, CommitRecord& record) {
    // A text that stops between two lines also leaves this loop through the last branch, with
    // ran_out already set by take.
    while (!cursor.take(kEndLine)) {
        if (cursor.take(kPairLine)) {
            auto temp = cursor.path();
            if (!temp) return false;
            auto final_path = cursor.path();
            if (!final_path || !cursor.take("\n")) return false;
            // The backup and both identities stay empty here. Later sections fill them in by
            // position, so the order of the pairs must be kept.
            record.pairs.push_back(
                CommitPair{std::move(*temp), std::move(*final_path), {}, {}, {}});
        } else if (cursor.take(kFolderLine)) {
            auto folder = cursor.path();
            if (!folder) return false;
            auto inode = cursor.number<std::uint64_t>();
            if (!inode || !cursor.take("\n")) return false;
            record.created_folders.push_back(CreatedFolder{std::move(*folder), *inode});
        } else {
            return false;
        }
    }
    return true;
}

bool read_made(JournalCursor& cursor, CommitRecord& record) {
    // Gathered apart and copied over only after the end line, so a section cut after the first of
    // two lines leaves both pairs without `made`.
    std::vector<FileIdentity> made;
    for (std::size_t i = 0; i < record.pairs.size(); ++i) {
        auto identity = cursor.identity();
        if (!identity || !cursor.take("\n")) return false;
        made.push_back(*identity);
    }
    if (!cursor.take(kEndLine)) return false;
    for (std::size_t i = 0; i < made.size(); ++i) record.pairs[i].made = made[i];
    return true;
}

bool read_commit(JournalCursor& cursor, CommitRecord& record) {
    // Works on a copy, so a section that is cut or wrong leaves the record with what the earlier
    // sections gave it.
    std::vector<CommitPair> pairs = record.pairs;
    for (auto& pair : pairs) {
        auto made = cursor.identity();
        if (!made) return false;
        auto backup = cursor.path();
        if (!backup) return false;
        pair.made = *made;
        pair.backup.reset();
        pair.replaced.reset();
        // An empty path means that no backup was recorded, and then no second identity follows on
        // the line.
        if (!backup->empty()) {
            auto replaced = cursor.identity();
            if (!replaced) return false;
            pair.backup = std::move(*backup);
            pair.replaced = *replaced;
        }
        if (!cursor.take("\n")) return false;
    }
    if (!cursor.take(kEndLine)) return false;
    record.pairs = std::move(pairs);
    return true;
}

// A journal of the first format, read only to tell a whole one from one cut short.
std::expected<CommitRecord, JournalFault> read_old_journal(JournalCursor& cursor) {
    auto fault = [&] {
        return std::unexpected(cursor.ran_out() ? JournalFault::Unfinished : JournalFault::Damaged);
    };
    while (!cursor.take(kEndLine)) {
        // In this format a pair line has three paths and a folder line one, without numbers; 0
        // stands for an unknown line.
        const int paths = cursor.take(kPairLine) ? 3 : cursor.take(kFolderLine) ? 1 : 0;
        if (paths == 0) return fault();
        for (int i = 0; i < paths; ++i)
            if (!cursor.path()) return fault();
        if (!cursor.take("\n")) return fault();
    }
    // After a whole head the answer is OldFormat whether the committed line is there, cut short or
    // absent. The paths are dropped, so no record comes out of here.
    if (cursor.at_end() || cursor.take(kJournalCommittedLine) || cursor.ran_out())
        return std::unexpected(JournalFault::OldFormat);
    return std::unexpected(JournalFault::Damaged);
}

// Absent lets the caller try the next section at the same place, Cut ends the reading with the
// record so far, and Wrong makes the journal damaged.
enum class Section { Whole, Absent, Cut, Wrong };

template <class Read>
Section read_section(JournalCursor& cursor, std::string_view first_line, Read read,
                     CommitRecord& record) {
    // Must come before take, which sets ran_out on an empty rest and would turn a section never
    // begun into a cut one.
    if (cursor.at_end()) return Section::Absent;
    if (!cursor.take(first_line)) return cursor.ran_out() ? Section::Cut : Section::Absent;
    if (read(cursor, record)) return Section::Whole;
    return cursor.ran_out() ? Section::Cut : Section::Wrong;
}

// The sections after the head. One cut short was never synced: the record ends before it.
std::expected<CommitRecord, JournalFault> read_sections(JournalCursor& cursor,
                                                        CommitRecord record) {
    const Section made = read_section(cursor, kMadeLine, read_made, record);
    if (made == Section::Wrong) return std::unexpected(JournalFault::Damaged);
    if (made == Section::Cut) return record;
    const Section commit = read_section(cursor, kCommitLine, read_commit, record);
    if (commit == Section::Wrong) return std::unexpected(JournalFault::Damaged);
    if (commit == Section::Cut) return record;
    if (commit == Section::Whole) {
        // Only a whole commit section moves the stage on; until then the record stays at Writing.
        record.stage = CommitStage::Committing;
        if (cursor.at_end()) return record;
        if (cursor.take(kJournalCommittedLine)) {
            record.stage = CommitStage::Committed;
            if (cursor.at_end()) return record;
            return std::unexpected(JournalFault::Damaged);
        }
        // The last line was cut, say at "commi", so the stage stays at Committing.
        if (cursor.ran_out()) return record;
    }
    // A head alone, or a head with "made", may end here. Leftover bytes are damage, including a
    // "committed" line with no commit section before it.
    if (cursor.at_end()) return record;
    return std::unexpected(JournalFault::Damaged);
}

// Also true for a record without pairs, which is why journal_text tests for that separately.
bool every_pair_made(const CommitRecord& record) {
    return std::all_of(record.pairs.begin(), record.pairs.end(),
                       [](const CommitPair& pair) { return pair.made.has_value(); });
}

}  // namespace

std::string journal_head_text(const CommitRecord& record) {
    std::string out(kFirstLine);
    for (const auto& pair : record.pairs) {
        out += kPairLine;
        put_path(out, pair.temp);
        put_path(out, pair.final_path);
        out += '\n';
    }
    for (const auto& folder : record.created_folders) {
        out += kFolderLine;
        put_path(out, folder.path);
        put_number(out, folder.inode);
        out += '\n';
    }
    out += kEndLine;
    return out;
}

std::string journal_made_text(const CommitRecord& record) {
    SONDREL_ASSERT(every_pair_made(record), "every temporary is made before it is recorded");
    std::string out(kMadeLine);
    for (const auto& pair : record.pairs) {
        put_identity(out, *pair.made);
        out += '\n';
    }
    out += kEndLine;
    return out;
}

std::string journal_commit_text(const CommitRecord& record) {
    SONDREL_ASSERT(every_pair_made(record), "every temporary is made before it is recorded");
    std::string out(kCommitLine);
    for (const auto& pair : record.pairs) {
        put_identity(out, *pair.made);
        // Written even without a backup, as the reader learns from the empty path that no identity
        // follows.
        put_path(out, pair.backup.value_or(fs::path()));
        if (pair.backup) {
            SONDREL_ASSERT(pair.replaced.has_value(), "a backup keeps the target's identity");
            put_identity(out, *pair.replaced);
        }
        out += '\n';
    }
    out += kEndLine;
    return out;
}

std::string journal_text(const CommitRecord& record) {
    std::string out = journal_head_text(record);
    if (record.stage == CommitStage::Writing) {
        // Identities may still be missing while temporaries are being created, and the section can
        // only be written for all pairs at once.
        if (!record.pairs.empty() && every_pair_made(record)) out += journal_made_text(record);
        return out;
    }
    // "made" is left out here: the commit lines carry an identity for each pair themselves, and
    // the reader accepts a journal without that section.
    out += journal_commit_text(record);
    if (record.stage == CommitStage::Committed) out += kJournalCommittedLine;
    return out;
}

std::expected<CommitRecord, JournalFault> read_journal_text(std::string_view text) {
    JournalCursor cursor(text);
    if (cursor.take(kOldFirstLine)) return read_old_journal(cursor);
    if (!cursor.take(kFirstLine))
        return std::unexpected(cursor.ran_out() ? JournalFault::Unfinished : JournalFault::Damaged);
    CommitRecord record;
    if (!read_head(cursor, record))
        return std::unexpected(cursor.ran_out() ? JournalFault::Unfinished : JournalFault::Damaged);
    return read_sections(cursor, std::move(record));
}

}  // namespace sondrel
