#pragma once
// What a commit journal records and its file format. The journal grows by sections, each written
// and synced before the work it allows begins: the head names every file and folder the export
// will act on before the first temporary exists; "made" gives each temporary's identity as soon
// as it was created; "commit" gives each finished temporary's identity and the backup of each
// target with the target's identity, before the first rename; "committed" follows once every new
// file is in place. A section cut short was never synced, so nothing it allows has happened.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/file_identity.hpp"

namespace sondrel {

// One file the commit puts in place: the temporary file that is renamed to `final_path`, and the
// second name the file already there keeps meanwhile (none when nothing was to be kept).
struct CommitPair {
    std::filesystem::path temp;
    std::filesystem::path final_path;
    std::optional<std::filesystem::path> backup;
    // The temporary as it was created (while writing) or as it was finished (from the commit on).
    std::optional<FileIdentity> made;
    // The target as it was before it got its backup name; only with a backup.
    std::optional<FileIdentity> replaced;

    bool operator==(const CommitPair&) const = default;
};

struct CreatedFolder {
    std::filesystem::path path;
    std::uint64_t inode = 0;

    bool operator==(const CreatedFolder&) const = default;
};

enum class CommitStage {
    Writing,     // temporaries may exist; no target has been touched
    Committing,  // backups and renames may have happened
    Committed,   // every new file is in place; only backups may be left
};

struct CommitRecord {
    std::vector<CommitPair> pairs;
    std::vector<CreatedFolder> created_folders;  // outermost first
    CommitStage stage = CommitStage::Writing;

    bool operator==(const CommitRecord&) const = default;
};

// The sections, each path written as "{byte count}:{bytes}," and each number as "{decimal},".
std::string journal_head_text(const CommitRecord& record);
std::string journal_made_text(const CommitRecord& record);    // every pair has `made`
std::string journal_commit_text(const CommitRecord& record);  // every pair has `made`
inline constexpr std::string_view kJournalCommittedLine = "committed\n";

// The whole text of a record at its stage, as the sections above would have built it.
std::string journal_text(const CommitRecord& record);

// What a journal's text holds: the record; Unfinished when the text stops inside its head (the
// process died while writing it, before anything it names was made); OldFormat for a whole
// journal of the first format, which records no identities; Damaged for anything else.
enum class JournalFault { Unfinished, OldFormat, Damaged };
std::expected<CommitRecord, JournalFault> read_journal_text(std::string_view text);

}  // namespace sondrel
