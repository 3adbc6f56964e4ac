#pragma once
// The file-system side of an export: the cover files, the existing-files check, the folders, and
// the all-or-nothing commit. A user's file gets a second name as its backup before the new file
// takes its place in one rename, so a target is never missing, even if the process dies; the
// backups are deleted only once every new file is in place and the folders are synced. Any failure
// puts everything back; so does the next start after a commit the process died in, through the
// commit's journal.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/export/commit_journal.hpp"
#include "core/export/commit_recovery.hpp"
#include "core/export/cover_art.hpp"
#include "core/export/export_error.hpp"

namespace sondrel {

// "folder.png" or "folder.jpg" in each folder, in the folders' order.
std::vector<std::filesystem::path> cover_file_paths(
    const std::vector<std::filesystem::path>& folders, const CoverArt& cover);

// The folders of the final paths (`out_dir` for a path without one), each once, in order of first
// use.
std::vector<std::filesystem::path> track_folders(const std::vector<std::filesystem::path>& finals,
                                                 const std::filesystem::path& out_dir);

// The paths at which something exists (a file, a folder, a link, even a dangling one), in order.
std::vector<std::filesystem::path> existing_paths(std::span<const std::filesystem::path> paths);

// `final` with its file name replaced by ".{name}.part", ".{name}.part.{ext}" or
// ".{name}.old.part".
std::filesystem::path temporary_cover_path(const std::filesystem::path& final_path);
std::filesystem::path temporary_track_path(const std::filesystem::path& final_path,
                                           std::string_view ext);
std::filesystem::path backup_path(const std::filesystem::path& final_path);

// The names of one export's final files, compared as the collision check compares them: a
// temporary or backup name that equals one of them gets a unique name instead.
class PlannedNames {
public:
    PlannedNames() = default;
    explicit PlannedNames(std::span<const std::filesystem::path> finals);

    bool is_final(const std::filesystem::path& path) const;
    // `preferred` unless it is a final's name; else ".{final name}.{six random characters}{suffix}"
    // beside `final_path`, naming nothing that exists.
    std::filesystem::path free_name(const std::filesystem::path& preferred,
                                    const std::filesystem::path& final_path,
                                    std::string_view suffix) const;

private:
    std::unordered_set<std::string> m_keys;
};

// Tidies what an interrupted export left beside these targets (pairs of the temporary path the
// export uses and the final path): a backup whose target is missing is put back, one whose target
// is in place is deleted, and a temporary file is deleted. Names of planned final files are left
// alone, and failures are ignored: the export meets them again when it writes.
void clear_interrupted_commit(
    std::span<const std::pair<std::filesystem::path, std::filesystem::path>> pairs,
    const PlannedNames& planned);

// One export's bookkeeping from the first folder it creates to its commit or roll-back. Destroyed
// without `finish()`, it rolls back. With a journal folder, the export is recorded there from
// before its first temporary file (or, without `make_temporaries`, its first rename) to its end.
class ExportCommit {
public:
    ExportCommit() = default;
    explicit ExportCommit(PlannedNames planned, std::filesystem::path journal_folder = {})
        : m_planned(std::move(planned)), m_journal_folder(std::move(journal_folder)) {}
    ExportCommit(const ExportCommit&) = delete;
    ExportCommit& operator=(const ExportCommit&) = delete;
    ~ExportCommit();

    // Creates `folder` and its missing parents, recording each one created.
    std::expected<void, ExportError> prepare_folder(const std::filesystem::path& folder);

    // A file the roll-back deletes.
    void add_clean_up(const std::filesystem::path& path);

    // A finished temporary file that the commit renames to `final_path`.
    void add_pair(const std::filesystem::path& temp_path, const std::filesystem::path& final_path);

    // Adds the tracks' pairs (temporary, final path) and a pair for each cover, writes the journal
    // naming them all, then creates every temporary empty and records it, so that a start clears
    // whatever a kill leaves. The temporaries are then written over (ExistingFile::Truncate). The
    // error names the final path whose temporary could not be made, or the journal.
    std::expected<void, ExportError> make_temporaries(
        std::span<const std::pair<std::filesystem::path, std::filesystem::path>> tracks,
        std::span<const std::filesystem::path> covers);

    // Writes the cover into its temporary file (made by `make_temporaries`, else created now and
    // its pair added).
    std::expected<void, ExportError> write_cover(const std::filesystem::path& cover_path,
                                                 std::span<const std::uint8_t> bytes);

    // Records each temporary's and each replaced target's identity in the journal, links every
    // existing target to its backup and renames every temporary into place, in order, then syncs
    // the folders and marks the journal committed.
    std::expected<void, ExportError> commit();

    // After a successful commit: deletes the backups (failures ignored), then the journal.
    void finish();

    // Deletes the clean-up files, restores the backups, removes the created folders (failures
    // ignored), then deletes the journal.
    void roll_back();

    std::vector<std::filesystem::path> created_folders() const;

private:
    std::expected<CommitRecord, ExportError> commit_record();
    std::expected<void, ExportError> open_journal();
    void forget_journal_if(bool whole);

    PlannedNames m_planned;
    std::filesystem::path m_journal_folder;
    std::vector<CreatedFolder> m_created_folders;
    std::vector<std::filesystem::path> m_clean_up;
    std::vector<CommitPair> m_pairs;       // paths made absolute
    std::optional<CommitRecord> m_record;  // from the start of the commit
    std::optional<CommitJournal> m_journal;
    bool m_done = false;
};

}  // namespace sondrel
