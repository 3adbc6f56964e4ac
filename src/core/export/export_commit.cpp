#include "core/export/export_commit.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "core/export/export_plan.hpp"
#include "core/export/output_file.hpp"
#include "core/util/text.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

fs::path sibling(const fs::path& path, const std::string& name) {
    return path.parent_path() / name;
}

std::error_code last_error() {
    return {errno, std::system_category()};
}

// What is at a path, the path itself and not what a link there names.
enum class Entry { Missing, Folder, File, Other, Unknown };

Entry entry_at(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Entry::Missing : Entry::Unknown;
    if (S_ISDIR(status.st_mode)) return Entry::Folder;
    return S_ISREG(status.st_mode) ? Entry::File : Entry::Other;
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string random_text(std::size_t count) {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(kChars[pick(device)]);
    return text;
}

// A second name for the target, so it never goes missing while the new file moves in. A stale
// file of the backup's name is replaced, as a rename over it would be. Where the file system has
// no hard links (FAT, say), the target is moved aside instead.
std::expected<void, std::error_code> keep_backup(const fs::path& target, const fs::path& backup) {
    auto link = [&] {
        return ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, backup.c_str(), 0) == 0;
    };
    if (link()) return {};
    if (errno == EEXIST) {
        if (::unlink(backup.c_str()) != 0) return std::unexpected(last_error());
        if (link()) return {};
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return std::unexpected(last_error());
    std::error_code error;
    fs::rename(target, backup, error);
    if (error) return std::unexpected(error);
    return {};
}

// Deletes a file of ours (never a folder); a name already gone counts as done.
bool remove_file(const fs::path& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

// Puts back what the commit did to one target, at whatever step it stopped; false when a step of
// that failed.
bool undo_pair(const CommitPair& pair) {
    bool whole = true;
    if (pair.backup) {
        switch (entry_at(*pair.backup)) {
            case Entry::Missing:  // never linked, or already put back
                break;
            case Entry::Unknown:
                whole = false;
                break;
            default:
                // The same file under both names: the new file never moved in.
                whole = same_file(*pair.backup, pair.final_path)
                            ? remove_file(*pair.backup)
                            : ::rename(pair.backup->c_str(), pair.final_path.c_str()) == 0;
        }
    } else if (entry_at(pair.temp) == Entry::Missing) {
        // The temporary moved in where nothing was to be kept.
        Entry target = entry_at(pair.final_path);
        if (target == Entry::File || target == Entry::Other) whole = remove_file(pair.final_path);
    }
    return remove_file(pair.temp) && whole;
}

bool undo_record(const CommitRecord& record) {
    bool whole = true;
    for (const auto& pair : record.pairs) whole = undo_pair(pair) && whole;
    for (auto it = record.created_folders.rbegin(); it != record.created_folders.rend(); ++it)
        ::rmdir(it->c_str());  // a folder that is not empty stays
    return whole;
}

// Every new file is in place: only the backups and any temporary are left to delete.
bool finish_record(const CommitRecord& record) {
    bool whole = true;
    for (const auto& pair : record.pairs) {
        if (pair.backup) whole = remove_file(*pair.backup) && whole;
        whole = remove_file(pair.temp) && whole;
    }
    return whole;
}

std::vector<fs::path> final_folders(const CommitRecord& record) {
    std::vector<fs::path> folders;
    for (const auto& pair : record.pairs) {
        fs::path folder = pair.final_path.has_parent_path() ? pair.final_path.parent_path() : ".";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

// What a recovery did reaches the disk before its journal goes.
bool sync_final_folders(const CommitRecord& record) {
    bool synced = true;
    for (const auto& folder : final_folders(record)) {
        if (entry_at(folder) == Entry::Folder) synced = sync_folder(folder).has_value() && synced;
    }
    return synced;
}

// A folder that is gone and was not the export's own may be a disk not mounted now: its files are
// left for a later start.
bool folders_reachable(const CommitRecord& record) {
    const auto& created = record.created_folders;
    for (const auto& folder : final_folders(record)) {
        if (entry_at(folder) != Entry::Folder &&
            std::find(created.begin(), created.end(), folder) == created.end())
            return false;
    }
    return true;
}

}  // namespace

PlannedNames::PlannedNames(std::span<const fs::path> finals) {
    for (const auto& path : finals) m_keys.insert(path_key(path));
}

bool PlannedNames::is_final(const fs::path& path) const {
    return m_keys.contains(path_key(path));
}

fs::path PlannedNames::free_name(const fs::path& preferred, const fs::path& final_path,
                                 std::string_view suffix) const {
    if (!is_final(preferred)) return preferred;
    fs::path candidate;
    // A folder we cannot look into ends the search; creating the file then reports why.
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate = sibling(final_path, fmt::format(".{}.{}{}", file_name_text(final_path),
                                                    random_text(6), suffix));
        if (!is_final(candidate) && entry_at(candidate) == Entry::Missing) break;
    }
    return candidate;
}

void clear_interrupted_commit(std::span<const std::pair<fs::path, fs::path>> pairs,
                              const PlannedNames& planned) {
    for (const auto& [temp, final_path] : pairs) {
        fs::path backup = backup_path(final_path);
        Entry kept = planned.is_final(backup) ? Entry::Missing : entry_at(backup);
        if (kept == Entry::File && entry_at(final_path) == Entry::Missing) {
            // Never over a file that appeared meanwhile, where the file system can promise that.
            if (::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, final_path.c_str(),
                            RENAME_NOREPLACE) != 0 &&
                errno == EINVAL)
                ::rename(backup.c_str(), final_path.c_str());
        } else if (kept == Entry::File || kept == Entry::Other) {
            remove_file(backup);
        }
        Entry left = planned.is_final(temp) ? Entry::Missing : entry_at(temp);
        if (left == Entry::File || left == Entry::Other) remove_file(temp);
    }
}

void recover_interrupted_commits(const fs::path& journal_folder) {
    for (auto& [journal, record] : CommitJournal::claim_left(journal_folder)) {
        if (!record) {
            journal.remove();  // never finished, so nothing was renamed yet
            continue;
        }
        if (!folders_reachable(*record)) continue;
        bool whole = record->committed ? finish_record(*record) : undo_record(*record);
        if (whole && sync_final_folders(*record)) journal.remove();
    }
}

std::vector<fs::path> cover_file_paths(const std::vector<fs::path>& folders,
                                       const CoverArt& cover) {
    std::vector<fs::path> paths;
    paths.reserve(folders.size());
    for (const auto& folder : folders)
        paths.push_back(folder / (cover.is_png ? "folder.png" : "folder.jpg"));
    return paths;
}

std::vector<fs::path> track_folders(const std::vector<fs::path>& finals, const fs::path& out_dir) {
    std::vector<fs::path> folders;
    for (const auto& final_path : finals) {
        fs::path folder = final_path.has_parent_path() ? final_path.parent_path() : out_dir;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<fs::path> existing_paths(std::span<const fs::path> paths) {
    std::vector<fs::path> found;
    for (const auto& path : paths) {
        std::error_code error;
        fs::file_status status = fs::symlink_status(path, error);
        if (!error && status.type() != fs::file_type::not_found) found.push_back(path);
    }
    return found;
}

fs::path temporary_cover_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.part", file_name_text(final_path)));
}

fs::path temporary_track_path(const fs::path& final_path, std::string_view ext) {
    return sibling(final_path, fmt::format(".{}.part.{}", file_name_text(final_path), ext));
}

fs::path backup_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.old.part", file_name_text(final_path)));
}

ExportCommit::~ExportCommit() {
    if (!m_done) roll_back();
}

std::expected<void, ExportError> ExportCommit::prepare_folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(fs::status(at, error))) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (missing.empty()) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            return std::unexpected(ExportError::write(
                folder, WriteFailure::system(std::make_error_code(std::errc::not_a_directory))));
        return {};
    }
    // Outermost first, each recorded as soon as it exists, so a failure halfway leaves nothing the
    // roll-back does not know of.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code error;
        bool created = fs::create_directory(*it, error);
        if (error) return std::unexpected(ExportError::write(folder, WriteFailure::system(error)));
        if (created) m_created_folders.push_back(*it);
    }
    return {};
}

void ExportCommit::add_clean_up(const fs::path& path) {
    m_clean_up.push_back(path);
}

void ExportCommit::add_pair(const fs::path& temp_path, const fs::path& final_path) {
    m_pairs.emplace_back(temp_path, final_path);
}

std::expected<void, ExportError> ExportCommit::write_cover(const fs::path& cover_path,
                                                           std::span<const std::uint8_t> bytes) {
    fs::path temp = m_planned.free_name(temporary_cover_path(cover_path), cover_path, ".part");
    add_clean_up(temp);
    auto failed = [&](std::error_code error) {
        return std::unexpected(ExportError::write(cover_path, WriteFailure::system(error)));
    };
    auto file = OutputFile::create(temp);
    if (!file) return failed(file.error());
    if (auto written = file->write(bytes); !written) return failed(written.error());
    if (auto closed = file->sync_and_close(); !closed) return failed(closed.error());
    add_pair(temp, cover_path);
    return {};
}

std::expected<void, ExportError> ExportCommit::commit() {
    auto failed = [](const fs::path& path, std::error_code error) {
        return std::unexpected(ExportError::write(path, WriteFailure::system(error)));
    };
    CommitRecord record;
    for (const auto& [temp, final_path] : m_pairs) {
        CommitPair pair{temp, final_path, std::nullopt};
        // Anything but a folder keeps a backup, a link as a link, so the roll-back can put it back.
        Entry target = entry_at(final_path);
        if (target != Entry::Missing && target != Entry::Folder) {
            pair.backup = m_planned.free_name(backup_path(final_path), final_path, ".old.part");
            // Once the journal names it, whatever stands at the backup's name is taken for the
            // user's file: a stale one goes first.
            if (!remove_file(*pair.backup)) return failed(final_path, last_error());
        }
        record.pairs.push_back(std::move(pair));
    }
    record.created_folders = m_created_folders;
    m_record = std::move(record);
    if (!m_journal_folder.empty()) {
        auto journal = CommitJournal::create(m_journal_folder, *m_record);
        if (!journal) return std::unexpected(std::move(journal).error());
        m_journal = std::move(*journal);
    }

    for (const auto& pair : m_record->pairs) {
        if (pair.backup) {
            if (auto kept = keep_backup(pair.final_path, *pair.backup); !kept)
                return failed(pair.final_path, kept.error());
        }
        if (::rename(pair.temp.c_str(), pair.final_path.c_str()) != 0)
            return failed(pair.final_path, last_error());
    }
    // The new names reach the disk before the backups go.
    for (const auto& folder : final_folders(*m_record))
        if (auto synced = sync_folder(folder); !synced) return failed(folder, synced.error());
    if (m_journal) {
        if (auto marked = m_journal->mark_committed(); !marked)
            return failed(m_journal->path(), marked.error());
    }
    return {};
}

void ExportCommit::finish() {
    m_done = true;
    if (!m_record) return;
    bool whole = finish_record(*m_record);
    if (m_journal && whole && sync_final_folders(*m_record)) m_journal->remove();
}

void ExportCommit::roll_back() {
    m_done = true;
    if (m_record) {
        bool whole = undo_record(*m_record);
        if (m_journal && whole && sync_final_folders(*m_record)) m_journal->remove();
        return;
    }
    for (const auto& path : m_clean_up) remove_file(path);
    for (auto it = m_created_folders.rbegin(); it != m_created_folders.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);  // a folder that is not empty stays
    }
}

}  // namespace sondrel
