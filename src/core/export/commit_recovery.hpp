#pragma once
// Acting on a commit's record: finishing it, undoing it, or clearing what an export left while it
// wrote, each step only on a file or folder that is still the one the export made. A record read
// from the disk may name anything (a journal from another machine, or left while its disk was not
// mounted, meets other files at those paths): whatever does not match is left alone.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/export/journal_text.hpp"

namespace sondrel {

struct RecordOutcome {
    bool whole = true;  // every step was taken and succeeded
    // The first file or folder left alone because it is not the one the export made.
    std::optional<std::filesystem::path> foreign;
};

// The first path the export would never have recorded: one not absolute, a temporary or backup
// that is not beside its target under the export's own name, or a created folder that holds no
// target. None when every name is the export's own.
std::optional<std::filesystem::path> foreign_name(const CommitRecord& record);

// While writing: deletes the temporaries and removes the created folders that are empty.
RecordOutcome clear_record(const CommitRecord& record);
// Puts back every replaced file, deletes the new files and the temporaries, and removes the
// created folders that are empty.
RecordOutcome undo_record(const CommitRecord& record);
// Every new file is in place: deletes the backups and any temporary.
RecordOutcome finish_record(const CommitRecord& record);

// The folders of the record's targets, each once.
std::vector<std::filesystem::path> final_folders(const CommitRecord& record);
// Syncs the targets' folders that exist, so that what was done reaches the disk before the journal
// goes; false when one failed.
bool sync_final_folders(const CommitRecord& record);

// Finishes every commit whose journal in `journal_folder` no running export holds: one that had put
// every new file in place loses its backups, one still writing loses its temporaries, any other is
// undone (the old files back, the new ones and the temporaries deleted, the folders it created
// removed when empty). A journal whose files lie in a folder that is not there (a disk not mounted)
// stays for a later start, as does one whose steps failed halfway. A journal that cannot be read,
// that cannot be checked (the first format), or that names a file the export did not make stays
// too, with a warning for the user in the result; the files it names are left alone.
std::vector<std::string> recover_interrupted_commits(const std::filesystem::path& journal_folder);

}  // namespace sondrel
