#pragma once
// The record of a running commit, kept on the disk so that an export the process died in can be
// finished or undone at the next start. It is written and synced, with its folder, before the
// first rename; it is marked committed once every new file is in place, before any backup goes;
// it is deleted when the commit has been finished or undone. While an export holds it, it is
// locked, so that another process's start leaves it alone.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"

namespace sondrel {

// One file the commit puts in place: the temporary file that is renamed to `final_path`, and the
// second name the file already there keeps meanwhile (none when nothing was to be kept).
struct CommitPair {
    std::filesystem::path temp;
    std::filesystem::path final_path;
    std::optional<std::filesystem::path> backup;

    bool operator==(const CommitPair&) const = default;
};

struct CommitRecord {
    std::vector<CommitPair> pairs;
    std::vector<std::filesystem::path> created_folders;  // outermost first
    bool committed = false;                              // every new file is in place

    bool operator==(const CommitRecord&) const = default;
};

// The record's file format: a first line naming it, one line per pair and per folder (each path
// as "{byte count}:{bytes},"), an end line, and a "committed" line once the commit is whole.
std::string journal_text(const CommitRecord& record);

// What a journal's text holds: the record; Unfinished when the text stops before its end line (the
// process died while writing it, before any rename); Damaged for anything else.
enum class JournalFault { Unfinished, Damaged };
std::expected<CommitRecord, JournalFault> read_journal_text(std::string_view text);

class CommitJournal {
public:
    // Writes `record` to a new journal in `folder` (created when missing), syncs it and its folder,
    // and holds it locked. The error names the file or folder that could not be written.
    static std::expected<CommitJournal, ExportError> create(const std::filesystem::path& folder,
                                                            const CommitRecord& record);

    // The journals in `folder` that no running export holds, each now held by the caller, with
    // its record (none when the journal was never finished). Damaged journals are left alone.
    static std::vector<std::pair<CommitJournal, std::optional<CommitRecord>>> claim_left(
        const std::filesystem::path& folder);

    CommitJournal(CommitJournal&& other) noexcept;
    CommitJournal& operator=(CommitJournal&& other) noexcept;
    CommitJournal(const CommitJournal&) = delete;
    CommitJournal& operator=(const CommitJournal&) = delete;
    // Lets go of the journal and leaves it on the disk, for the next start.
    ~CommitJournal();

    // Records, synced, that every new file is in place.
    std::expected<void, std::error_code> mark_committed();

    // Deletes the journal and lets go of it.
    void remove();

    const std::filesystem::path& path() const { return m_path; }

private:
    CommitJournal(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    std::filesystem::path m_path;
};

}  // namespace sondrel
