#pragma once
// The record of a running export, kept on the disk so that an export the process died in can be
// finished or undone at the next start. Its head is written and synced, with its folder, before
// the first temporary file exists; each later section is appended and synced before the work it
// allows (journal_text.hpp); it is deleted when the commit has been finished or undone. While an
// export holds it, it is locked, so that another process's start leaves it alone.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/journal_text.hpp"

namespace sondrel {

class CommitJournal {
public:
    // Writes the head of `record` to a new journal in `folder` (created when missing), syncs it and
    // its folder, and holds it locked. The error names the file or folder that could not be
    // written.
    static std::expected<CommitJournal, ExportError> create(const std::filesystem::path& folder,
                                                            const CommitRecord& record);

    // The journals in `folder` that no running export holds, each now held by the caller, with
    // what its text holds.
    static std::vector<std::pair<CommitJournal, std::expected<CommitRecord, JournalFault>>>
    claim_left(const std::filesystem::path& folder);

    CommitJournal(CommitJournal&& other) noexcept;
    CommitJournal& operator=(CommitJournal&& other) noexcept;
    CommitJournal(const CommitJournal&) = delete;
    CommitJournal& operator=(const CommitJournal&) = delete;
    // Lets go of the journal and leaves it on the disk, for the next start.
    ~CommitJournal();

    // Appends a section and syncs it.
    std::expected<void, std::error_code> append(std::string_view section);

    // Deletes the journal and lets go of it.
    void remove();

    const std::filesystem::path& path() const { return m_path; }

private:
    CommitJournal(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    std::filesystem::path m_path;
};

}  // namespace sondrel
