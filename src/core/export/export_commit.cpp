/*
 * Puts an export's finished files in place as one step that can be undone: each file is written
 * under a temporary name beside its target and then renamed over it, with the old target kept as a
 * backup. ExportCommit collects the folders it creates and its temporary/final pairs, and commit()
 * turns these into a record that is written to the journal, if there is one, before any target
 * changes. After commit(), finish() or roll_back() settles that record; the destructor rolls back
 * if neither has run. PlannedNames keeps temporaries and backups from taking a name the export
 * itself will produce.
 */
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
#include "core/export/file_identity.hpp"
#include "core/export/output_file.hpp"
#include "core/util/text.hpp"
#include "core/util/try.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

// Staying in the target's own folder keeps temporary, backup and target in one directory, so
// moving between them is a plain rename and not a copy across file systems.
fs::path sibling(const fs::path& path, const std::string& name) {
    return path.parent_path() / name;
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it.
std::error_code last_error() {
    return {errno, std::system_category()};
}

std::string random_text(std::size_t count) {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // The distribution includes both ends, hence the minus one: indices run from 0 to 61 for the
    // 62 characters.
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(kChars[pick(device)]);
    return text;
}

// A second name for the target, so it never goes missing while the new file moves in. A stale
// file of the backup's name is replaced, as a rename over it would be. Where the file system has
// no hard links (FAT, say), the target is moved aside instead.
std::expected<void, std::error_code> keep_backup(const fs::path& target, const fs::path& backup) {
    // With flags of 0, linkat does not follow a symbolic link, so a target that is a link is kept
    // as the link itself.
    auto link = [&] {
        return ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, backup.c_str(), 0) == 0;
    };
    if (link()) return {};
    if (errno == EEXIST) {
        if (::unlink(backup.c_str()) != 0) return std::unexpected(last_error());
        if (link()) return {};
    }
    // errno here belongs to the latest link attempt, the first one or the retry after the unlink.
    // Only the errors that mean a hard link cannot be made lead on to the rename; a name that is
    // taken again after the unlink is reported as an error.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return std::unexpected(last_error());
    std::error_code error;
    fs::rename(target, backup, error);
    if (error) return std::unexpected(error);
    return {};
}

fs::path absolute_path(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // If the path cannot be made absolute it is used as given, so callers need no error branch.
    return error ? path : absolute;
}

ExportError write_error(const fs::path& path, std::error_code error) {
    return ExportError::write(path, WriteFailure::system(error));
}

// Creates `path` empty, never over anything there.
std::expected<void, std::error_code> make_empty_file(const fs::path& path) {
    // O_EXCL makes the call fail if anything, even a dangling link, already has the name, so a
    // file created here is known to be new.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    ::close(fd);
    return {};
}

}  // namespace

// Names are compared by path_key and not by their spelling, so both the set and every lookup have
// to go through it.
PlannedNames::PlannedNames(std::span<const fs::path> finals) {
    for (const auto& path : finals) m_keys.insert(path_key(path));
}

bool PlannedNames::is_final(const fs::path& path) const {
    return m_keys.contains(path_key(path));
}

// Only a clash with a planned final makes this leave the preferred name; whether that name exists
// on disk is not looked at. Random candidates are checked against both. For a final named
// cover.jpg and the suffix ".part", a candidate looks like ".cover.jpg.aB3xY9.part". After 100
// failed attempts the last candidate is returned even though it was not found free.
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

// Works from names alone, without a journal. A backup whose target is missing is moved back to the
// target's name; where the target exists the backup is a leftover and is removed. The temporary
// goes in either case.
void clear_interrupted_commit(std::span<const std::pair<fs::path, fs::path>> pairs,
                              const PlannedNames& planned) {
    for (const auto& [temp, final_path] : pairs) {
        fs::path backup = backup_path(final_path);
        // A name that is also a planned final counts as missing, so a file that merely looks like
        // a backup or temporary but is one of the export's own targets is left alone.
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

std::vector<fs::path> cover_file_paths(const std::vector<fs::path>& folders,
                                       const CoverArt& cover) {
    std::vector<fs::path> paths;
    paths.reserve(folders.size());
    for (const auto& folder : folders)
        paths.push_back(folder / (cover.is_png ? "folder.png" : "folder.jpg"));
    return paths;
}

// Lists each folder once, in the order it first appears: a/1, a/2 and b/1 give a, b. A final
// without a parent folder counts as lying in `out_dir`.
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
        // The link itself is examined and not what it points to, so a dangling link counts as
        // existing.
        fs::file_status status = fs::symlink_status(path, error);
        if (!error && status.type() != fs::file_type::not_found) found.push_back(path);
    }
    return found;
}

fs::path temporary_cover_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.part", file_name_text(final_path)));
}

fs::path temporary_track_path(const fs::path& final_path, std::string_view ext) {
    // The extension stays last, so a track "01.flac" with `ext` "flac" is written as
    // ".01.flac.part.flac".
    return sibling(final_path, fmt::format(".{}.part.{}", file_name_text(final_path), ext));
}

fs::path backup_path(const fs::path& final_path) {
    return sibling(final_path, fmt::format(".{}.old.part", file_name_text(final_path)));
}

// A successful commit() does not set m_done, so finish() must follow it; otherwise roll_back()
// runs here.
ExportCommit::~ExportCommit() {
    if (!m_done) roll_back();
}

std::vector<fs::path> ExportCommit::created_folders() const {
    std::vector<fs::path> paths;
    for (const auto& folder : m_created_folders) paths.push_back(folder.path);
    return paths;
}

std::expected<void, ExportError> ExportCommit::prepare_folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    // Climbs from the folder towards the root until something exists. For a/b/c with only a
    // present, `missing` becomes a/b/c, a/b, innermost first.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(fs::status(at, error))) break;
        missing.push_back(at);
        // The root is its own parent, so without this the loop would never end if the root's
        // status could not be read.
        if (at == at.parent_path()) break;
    }
    if (missing.empty()) {
        std::error_code error;
        // Something exists at this path, but it may be a file, which cannot hold the export.
        if (!fs::is_directory(folder, error))
            return std::unexpected(
                write_error(folder, std::make_error_code(std::errc::not_a_directory)));
        return {};
    }
    // Outermost first, each recorded as soon as it exists, so a failure halfway leaves nothing the
    // roll-back does not know of.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code error;
        bool created = fs::create_directory(*it, error);
        if (error) return std::unexpected(write_error(folder, error));
        // create_directory returns false without an error when the folder has appeared since the
        // check. Such a folder is someone else's and is not recorded, so the roll-back leaves it.
        if (created) {
            fs::path made = absolute_path(*it);
            // A folder found again under the same name but another inode is not ours to remove.
            const std::uint64_t inode = folder_inode(made).value_or(0);
            m_created_folders.push_back(CreatedFolder{std::move(made), inode});
        }
    }
    return {};
}

void ExportCommit::add_clean_up(const fs::path& path) {
    m_clean_up.push_back(path);
}

// Paths are stored absolute, so a later change of working directory does not redirect them, and
// write_cover() can find a pair by comparing final paths. The empty fields are filled in by
// make_temporaries() and commit_record().
void ExportCommit::add_pair(const fs::path& temp_path, const fs::path& final_path) {
    m_pairs.push_back(CommitPair{absolute_path(temp_path), absolute_path(final_path), {}, {}, {}});
}

// Does nothing without a journal folder or when the journal is already open, so make_temporaries()
// and commit() can both call it. The head holds the pairs and created folders known at this
// moment.
std::expected<void, ExportError> ExportCommit::open_journal() {
    if (m_journal_folder.empty() || m_journal) return {};
    CommitRecord head;
    head.pairs = m_pairs;
    head.created_folders = m_created_folders;
    auto journal = CommitJournal::create(m_journal_folder, head);
    if (!journal) return std::unexpected(std::move(journal).error());
    m_journal = std::move(*journal);
    return {};
}

// The pairs are registered and the journal opened before the first file is created, so an
// interruption in between leaves a journal that already names the temporaries. Their identities
// are known only once the files exist and are therefore appended at the end.
std::expected<void, ExportError> ExportCommit::make_temporaries(
    std::span<const std::pair<fs::path, fs::path>> tracks, std::span<const fs::path> covers) {
    const std::size_t first = m_pairs.size();
    for (const auto& [temp, final_path] : tracks) add_pair(temp, final_path);
    for (const auto& cover : covers)
        add_pair(m_planned.free_name(temporary_cover_path(cover), cover, ".part"), cover);
    SONDREL_TRY_VOID(open_journal());

    // Starts at the pairs added by this call; those from before it are not created again.
    for (std::size_t i = first; i < m_pairs.size(); ++i) {
        CommitPair& pair = m_pairs[i];
        if (auto made = make_empty_file(pair.temp); !made)
            return std::unexpected(write_error(pair.final_path, made.error()));
        // Registered only after the creation succeeded: if the name was already taken, that file
        // is not ours and must not be removed by the roll-back.
        add_clean_up(pair.temp);
        pair.made = file_identity(pair.temp);
        if (!pair.made)
            return std::unexpected(
                write_error(pair.final_path, std::make_error_code(std::errc::io_error)));
    }
    if (!m_journal) return {};
    CommitRecord made;
    made.pairs = m_pairs;
    if (auto appended = m_journal->append(journal_made_text(made)); !appended)
        return std::unexpected(write_error(m_journal->path(), appended.error()));
    return {};
}

std::expected<void, ExportError> ExportCommit::write_cover(const fs::path& cover_path,
                                                           std::span<const std::uint8_t> bytes) {
    const fs::path final_path = absolute_path(cover_path);
    auto pair = std::find_if(m_pairs.begin(), m_pairs.end(),
                             [&](const CommitPair& made) { return made.final_path == final_path; });
    const bool made = pair != m_pairs.end();
    const fs::path temp =
        made ? pair->temp
             : m_planned.free_name(temporary_cover_path(cover_path), cover_path, ".part");
    if (!made) add_clean_up(temp);
    auto failed = [&](std::error_code error) {
        return std::unexpected(write_error(cover_path, error));
    };
    // A temporary from make_temporaries() already exists and is emptied and reused; otherwise the
    // file must be new.
    auto file = OutputFile::create(temp, made ? ExistingFile::Truncate : ExistingFile::Refuse);
    if (!file) return failed(file.error());
    if (auto written = file->write(bytes); !written) return failed(written.error());
    // The contents are synced before the commit can rename the file, so the final name does not
    // come to stand for data that never reached the disk.
    if (auto closed = file->sync_and_close(); !closed) return failed(closed.error());
    // Added only once the file is complete, so commit() cannot move a partly written cover made
    // here into place.
    if (!made) add_pair(temp, cover_path);
    return {};
}

// The record of the commit: each temporary as it was finished, and a backup, with the identity of
// the file it keeps, for each target that is not a folder.
std::expected<CommitRecord, ExportError> ExportCommit::commit_record() {
    CommitRecord record;
    record.stage = CommitStage::Committing;
    // Works on a copy of each pair, so m_pairs stays as it was if a later pair fails.
    for (CommitPair pair : m_pairs) {
        // The rename would fail the same way; without the identity the journal could not name it.
        pair.made = file_identity(pair.temp);
        if (!pair.made)
            return std::unexpected(write_error(
                pair.final_path, std::make_error_code(std::errc::no_such_file_or_directory)));
        // Anything but a folder keeps a backup, a link as a link, so the roll-back can put it back.
        Entry target = entry_at(pair.final_path);
        // A folder gets no backup; renaming a file over it fails in commit(), which then reports
        // the error.
        if (target != Entry::Missing && target != Entry::Folder) {
            pair.backup =
                m_planned.free_name(backup_path(pair.final_path), pair.final_path, ".old.part");
            // Once the journal names it, whatever stands at the backup's name is taken for the
            // user's file: a stale one goes first.
            if (!remove_file(*pair.backup))
                return std::unexpected(write_error(pair.final_path, last_error()));
            pair.replaced = file_identity(pair.final_path);
            if (!pair.replaced) return std::unexpected(write_error(pair.final_path, last_error()));
        }
        record.pairs.push_back(std::move(pair));
    }
    record.created_folders = m_created_folders;
    return record;
}

// Each step relies on the one before: record, journal entry, backups and renames, folder sync,
// committed mark. A failure returns at once and undoes nothing here. If the second of two renames
// fails, the first file is already in place, and roll_back() has to undo it from m_record.
std::expected<void, ExportError> ExportCommit::commit() {
    auto failed = [](const fs::path& path, std::error_code error) {
        return std::unexpected(write_error(path, error));
    };
    // If building the record fails, m_record stays unset and no target has been touched, so
    // roll_back() only needs its simple clean-up.
    m_record = SONDREL_TRY(commit_record());
    SONDREL_TRY_VOID(open_journal());
    if (m_journal) {
        // Must come before the first backup or rename, or an interruption could leave changed
        // targets that the journal says nothing about.
        if (auto appended = m_journal->append(journal_commit_text(*m_record)); !appended)
            return failed(m_journal->path(), appended.error());
    }

    for (const auto& pair : m_record->pairs) {
        if (pair.backup) {
            if (auto kept = keep_backup(pair.final_path, *pair.backup); !kept)
                return failed(pair.final_path, kept.error());
        }
        // rename replaces the target in one step, so where the backup is a hard link the name
        // always shows either the old file or the new one.
        if (::rename(pair.temp.c_str(), pair.final_path.c_str()) != 0)
            return failed(pair.final_path, last_error());
    }
    // The new names reach the disk before the backups go.
    for (const auto& folder : final_folders(*m_record))
        if (auto synced = sync_folder(folder); !synced) return failed(folder, synced.error());
    if (m_journal) {
        if (auto marked = m_journal->append(kJournalCommittedLine); !marked)
            return failed(m_journal->path(), marked.error());
    }
    m_record->stage = CommitStage::Committed;
    return {};
}

// A journal whose steps did not all succeed stays, for a start to try again.
void ExportCommit::forget_journal_if(bool whole) {
    if (m_journal && whole) m_journal->remove();
}

void ExportCommit::finish() {
    // Set first, so the destructor does not roll back whatever happens below. Without a commit
    // there is no record, and this is then the only effect.
    m_done = true;
    if (!m_record) return;
    const RecordOutcome outcome = finish_record(*m_record);
    // The sync runs only if every step of the record succeeded, and the journal goes only if both
    // did.
    forget_journal_if(outcome.whole && sync_final_folders(*m_record));
}

// With a record, targets may already have been replaced, so undo_record() does the work. Without
// one, no target was touched, and removing the temporaries and the created folders is enough.
void ExportCommit::roll_back() {
    m_done = true;
    if (m_record) {
        const RecordOutcome outcome = undo_record(*m_record);
        forget_journal_if(outcome.whole && sync_final_folders(*m_record));
        return;
    }
    bool whole = true;
    // remove_file stands on the left of the && so that it runs for every path even after one has
    // failed.
    for (const auto& path : m_clean_up) whole = remove_file(path) && whole;
    // Newest first, so inner folders go before the ones that contain them.
    for (auto it = m_created_folders.rbegin(); it != m_created_folders.rend(); ++it) {
        std::error_code ignored;
        fs::remove(it->path, ignored);  // a folder that is not empty stays
    }
    forget_journal_if(whole);
}

}  // namespace sondrel
