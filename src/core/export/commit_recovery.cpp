/*
 * Works through each journal claimed from the folder: the record's names are checked first, then
 * its folders, and only then does its stage choose between clearing, undoing and finishing. The
 * three actions share one step runner, which looks at what lies at a path, compares it with the
 * recorded identity and gathers the outcome. The journal is deleted only after every step
 * succeeded and the target folders were synced. Otherwise it stays, and a later run can repeat the
 * steps, because a path already gone counts as nothing to do.
 */
#include "core/export/commit_recovery.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/export/commit_journal.hpp"
#include "core/export/export_commit.hpp"
#include "core/util/text.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kUniqueLetters = 6;  // as PlannedNames::free_name makes them

bool is_absolute_name(const fs::path& path) {
    const fs::path name = path.filename();
    return path.is_absolute() && !name.empty() && name != "." && name != "..";
}

// ".{final name}.{six letters or digits}{suffix}": the name an export takes when the usual one is
// another target's.
bool is_unique_name(const fs::path& path, const fs::path& final_path, std::string_view suffix) {
    const std::string name = path.filename().native();
    const std::string prefix = fmt::format(".{}.", file_name_text(final_path));
    // The exact length comes first, so prefix and suffix cannot overlap and the range checked
    // below is exactly six characters. With a prefix of 15 characters and the suffix ".part.flac"
    // (10), only a name of 31 characters goes on.
    if (name.size() != prefix.size() + kUniqueLetters + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9');
                       });
}

// Track names carry the format's extension after ".part", cover names do not, so both forms are
// tried. A rename stays within one folder, hence the equal parents.
bool is_own_temporary(const fs::path& temp, const fs::path& final_path) {
    if (!is_absolute_name(temp) || temp.parent_path() != final_path.parent_path()) return false;
    for (std::string_view ext : {"flac", "wav"}) {
        if (temp == temporary_track_path(final_path, ext) ||
            is_unique_name(temp, final_path, fmt::format(".part.{}", ext)))
            return true;
    }
    return temp == temporary_cover_path(final_path) || is_unique_name(temp, final_path, ".part");
}

bool is_own_backup(const fs::path& backup, const fs::path& final_path) {
    return is_absolute_name(backup) && backup.parent_path() == final_path.parent_path() &&
           (backup == backup_path(final_path) || is_unique_name(backup, final_path, ".old.part"));
}

// Climbs from each target's folder to the root: for /music/A/B/01.flac it tries /music/A/B,
// /music/A, /music and /. The root is its own parent and a relative path ends empty; both end the
// climb. Paths are compared as text, without following links.
bool holds_a_target(const fs::path& folder, const CommitRecord& record) {
    for (const auto& pair : record.pairs) {
        for (fs::path at = pair.final_path.parent_path();; at = at.parent_path()) {
            if (at == folder) return true;
            if (at.empty() || at == at.parent_path()) break;
        }
    }
    return false;
}

// Whether `path` is the file `identity` names, unchanged.
bool is_unchanged(const fs::path& path, const std::optional<FileIdentity>& identity) {
    // With no recorded identity the answer is false, so a file the record cannot vouch for is
    // never treated as the export's.
    return identity && file_identity(path) == identity;
}

// A temporary that may still have been written to: the file created then, or, when its creation
// was never recorded, a file nothing was written into yet.
bool is_made_while_writing(const fs::path& path, const CommitPair& pair) {
    if (!pair.made) return is_empty_file(path);
    auto found = file_identity(path);
    // Writing moves the modification time forward, so a full comparison would reject the export's
    // own half-written file. The inode must match and the time may only be equal or later.
    return found && entry_at(path) == Entry::File && found->inode == pair.made->inode &&
           found->modified_ns >= pair.made->modified_ns;
}

// Takes the steps on a record and keeps what they came to.
class Steps {
public:
    void refuse(const fs::path& path) {
        // Only the first foreign path is kept, for the warning; later ones still leave the outcome
        // incomplete.
        m_outcome.whole = false;
        if (!m_outcome.foreign) m_outcome.foreign = path;
    }
    void took(bool succeeded) { m_outcome.whole = m_outcome.whole && succeeded; }

    // Deletes what is at `path` when it is `ours`; nothing there is nothing to do.
    void remove_if_ours(const fs::path& path, bool ours) {
        const Entry entry = entry_at(path);
        // Must come before the test of `ours`: callers compute that from the file's identity, so
        // it is false for a missing file, which would otherwise be refused as foreign.
        if (entry == Entry::Missing) return;
        if (entry == Entry::Unknown) return took(false);
        if (!ours) return refuse(path);
        took(remove_file(path));
    }

    // Last recorded first; a folder that is not empty stays.
    void remove_folders(const std::vector<CreatedFolder>& folders) {
        // With /a recorded before /a/b, the inner folder goes first and leaves /a empty for its
        // own turn. The result of rmdir is ignored, so a folder still in use does not make the
        // outcome incomplete.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            auto inode = folder_inode(it->path);
            if (inode == it->inode) {
                ::rmdir(it->path.c_str());
            } else if (entry_at(it->path) != Entry::Missing) {
                refuse(it->path);
            }
        }
    }

    const RecordOutcome& outcome() const { return m_outcome; }

private:
    RecordOutcome m_outcome;
};

// Tells from what is on the disk how far this pair got. A recorded backup that is missing leaves
// the final path untouched, as after an earlier undo that already put the old file back.
void undo_pair(const CommitPair& pair, Steps& steps) {
    if (pair.backup && entry_at(*pair.backup) != Entry::Missing) {
        const fs::path& backup = *pair.backup;
        if (!is_unchanged(backup, pair.replaced)) {
            steps.refuse(backup);
        } else if (same_file(backup, pair.final_path)) {
            // Both names lead to the old file here, and rename() between two links to one file
            // succeeds without doing anything, so the backup's name would remain.
            steps.took(remove_file(backup));  // the new file never moved in
        } else if (entry_at(pair.final_path) == Entry::Missing ||
                   is_unchanged(pair.final_path, pair.made)) {
            // The rename replaces the new file in one step, so the final path never stands empty
            // in between.
            steps.took(::rename(backup.c_str(), pair.final_path.c_str()) == 0);
        } else {
            steps.refuse(pair.final_path);
        }
    } else if (!pair.backup && entry_at(pair.temp) == Entry::Missing) {
        // The temporary moved in where nothing was to be kept.
        steps.remove_if_ours(pair.final_path, is_unchanged(pair.final_path, pair.made));
    }
    // Here the whole identity must match, unlike in clear_record, which allows for a file still
    // being written.
    steps.remove_if_ours(pair.temp, is_unchanged(pair.temp, pair.made));
}

std::string left_alone_text(const fs::path& journal, std::string_view why) {
    return fmt::format(
        "an interrupted export was left as it was: {}; check the album it was "
        "writing, then delete {}",
        why, display_path(journal));
}

std::string fault_text(JournalFault fault, const fs::path& journal) {
    return left_alone_text(journal, fault == JournalFault::OldFormat
                                        ? "its record comes from an older version and cannot "
                                          "be checked"
                                        : "its record cannot be read");
}

std::string foreign_text(const fs::path& foreign, const fs::path& journal) {
    return left_alone_text(journal, fmt::format("{} is not a file it made", display_path(foreign)));
}

// A folder that is gone and was not the export's own may be a disk not mounted now: its files are
// left for a later start.
bool folders_reachable(const CommitRecord& record) {
    const auto& created = record.created_folders;
    for (const auto& folder : final_folders(record)) {
        if (entry_at(folder) != Entry::Folder &&
            std::none_of(created.begin(), created.end(),
                         [&](const CreatedFolder& made) { return made.path == folder; }))
            return false;
    }
    return true;
}

// Before the commit only temporaries exist to clear; during it the old files come back; after it
// the new ones are kept.
RecordOutcome settle_record(const CommitRecord& record) {
    switch (record.stage) {
        case CommitStage::Writing:
            return clear_record(record);
        case CommitStage::Committing:
            return undo_record(record);
        case CommitStage::Committed:
            return finish_record(record);
    }
    // Reached only by a stage outside the enum: nothing is touched, and the incomplete outcome
    // keeps the journal.
    return RecordOutcome{false, std::nullopt};
}

// One journal's recovery: a warning when it stays for the user to look at.
std::optional<std::string> recover(CommitJournal& journal,
                                   const std::expected<CommitRecord, JournalFault>& read) {
    if (!read) {
        // A head cut short was never synced, so nothing it names was made yet.
        if (read.error() == JournalFault::Unfinished) {
            journal.remove();
            return std::nullopt;
        }
        return fault_text(read.error(), journal.path());
    }
    // Names are checked for the whole record before any step, so one foreign name leaves every
    // file of the record alone.
    if (auto foreign = foreign_name(*read)) return foreign_text(*foreign, journal.path());
    if (!folders_reachable(*read)) return std::nullopt;
    const RecordOutcome outcome = settle_record(*read);
    // Runs even after a failed or refused step, so the steps that did succeed still reach the
    // disk.
    const bool synced = sync_final_folders(*read);
    if (outcome.foreign) return foreign_text(*outcome.foreign, journal.path());
    if (outcome.whole && synced) journal.remove();
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> foreign_name(const CommitRecord& record) {
    for (const auto& pair : record.pairs) {
        // The final path is checked first because the temporary's and backup's expected names are
        // derived from it.
        if (!is_absolute_name(pair.final_path)) return pair.final_path;
        if (!is_own_temporary(pair.temp, pair.final_path)) return pair.temp;
        if (pair.backup && !is_own_backup(*pair.backup, pair.final_path)) return *pair.backup;
    }
    for (const auto& folder : record.created_folders) {
        if (!is_absolute_name(folder.path) || !holds_a_target(folder.path, record))
            return folder.path;
    }
    return std::nullopt;
}

RecordOutcome clear_record(const CommitRecord& record) {
    Steps steps;
    for (const auto& pair : record.pairs)
        steps.remove_if_ours(pair.temp, is_made_while_writing(pair.temp, pair));
    steps.remove_folders(record.created_folders);
    return steps.outcome();
}

RecordOutcome undo_record(const CommitRecord& record) {
    Steps steps;
    for (const auto& pair : record.pairs) undo_pair(pair, steps);
    // Comes after all pairs, since rmdir removes only empty folders.
    steps.remove_folders(record.created_folders);
    return steps.outcome();
}

RecordOutcome finish_record(const CommitRecord& record) {
    Steps steps;
    // Final paths and created folders are left out on purpose: they now hold the finished album.
    for (const auto& pair : record.pairs) {
        if (pair.backup)
            steps.remove_if_ours(*pair.backup, is_unchanged(*pair.backup, pair.replaced));
        steps.remove_if_ours(pair.temp, is_unchanged(pair.temp, pair.made));
    }
    return steps.outcome();
}

std::vector<fs::path> final_folders(const CommitRecord& record) {
    std::vector<fs::path> folders;
    for (const auto& pair : record.pairs) {
        fs::path folder = pair.final_path.has_parent_path() ? pair.final_path.parent_path() : ".";
        // Folders keep the order in which they first appear; ten tracks in one folder give one
        // entry, so it is synced once.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

bool sync_final_folders(const CommitRecord& record) {
    bool synced = true;
    for (const auto& folder : final_folders(record)) {
        // The sync stands before `&& synced`, so a failure in one folder does not skip the rest. A
        // folder the undo has just removed is passed over.
        if (entry_at(folder) == Entry::Folder) synced = sync_folder(folder).has_value() && synced;
    }
    return synced;
}

std::vector<std::string> recover_interrupted_commits(const fs::path& journal_folder) {
    std::vector<std::string> warnings;
    // The claimed journals stay locked until the loop ends; those not removed are then closed and
    // remain on the disk.
    for (auto& [journal, read] : CommitJournal::claim_left(journal_folder)) {
        if (auto warning = recover(journal, read)) warnings.push_back(std::move(*warning));
    }
    return warnings;
}

}  // namespace sondrel
