#include "core/export/commit_journal.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFirstLine = "sondrel export commit\n";
constexpr std::string_view kPairLine = "pair ";
constexpr std::string_view kFolderLine = "folder ";
constexpr std::string_view kEndLine = "end\n";
constexpr std::string_view kCommittedLine = "committed\n";
constexpr std::string_view kNameTemplate = "XXXXXX.journal";
constexpr std::string_view kSuffix = ".journal";

// A record is three paths a track, a few hundred bytes; a file this large is not one of ours.
constexpr off_t kMaxJournalBytes = off_t{64} << 20;

std::error_code last_error() {
    return {errno, std::system_category()};
}

void put_path(std::string& out, const fs::path& path) {
    const std::string& bytes = path.native();
    out += fmt::format("{}:", bytes.size());
    out += bytes;
    out += ',';
}

// Reads the text front to back; `ran_out` tells a text cut short from one that is wrong.
class JournalCursor {
public:
    explicit JournalCursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_text.empty(); }
    bool ran_out() const { return m_ran_out; }

    bool take(std::string_view word) {
        if (m_text.starts_with(word)) {
            m_text.remove_prefix(word.size());
            return true;
        }
        if (word.starts_with(m_text)) m_ran_out = true;
        return false;
    }

    std::optional<fs::path> path() {
        std::size_t colon = m_text.find(':');
        if (colon == std::string_view::npos) {
            if (m_text.find_first_not_of("0123456789") == std::string_view::npos) m_ran_out = true;
            return std::nullopt;
        }
        std::size_t size = 0;
        auto [end, problem] = std::from_chars(m_text.data(), m_text.data() + colon, size);
        if (colon == 0 || problem != std::errc() || end != m_text.data() + colon)
            return std::nullopt;
        std::string_view rest = m_text.substr(colon + 1);
        if (rest.size() <= size) {
            m_ran_out = true;
            return std::nullopt;
        }
        if (rest[size] != ',') return std::nullopt;
        fs::path path(std::string(rest.substr(0, size)));
        m_text = rest.substr(size + 1);
        return path;
    }

private:
    std::string_view m_text;
    bool m_ran_out = false;
};

std::optional<CommitPair> read_pair(JournalCursor& cursor) {
    auto temp = cursor.path();
    if (!temp) return std::nullopt;
    auto final_path = cursor.path();
    if (!final_path) return std::nullopt;
    auto backup = cursor.path();
    if (!backup || !cursor.take("\n")) return std::nullopt;
    CommitPair pair{std::move(*temp), std::move(*final_path), std::nullopt};
    if (!backup->empty()) pair.backup = std::move(*backup);
    return pair;
}

std::optional<CommitRecord> read_record(JournalCursor& cursor) {
    if (!cursor.take(kFirstLine)) return std::nullopt;
    CommitRecord record;
    while (!cursor.take(kEndLine)) {
        if (cursor.take(kPairLine)) {
            auto pair = read_pair(cursor);
            if (!pair) return std::nullopt;
            record.pairs.push_back(std::move(*pair));
        } else if (cursor.take(kFolderLine)) {
            auto folder = cursor.path();
            if (!folder || !cursor.take("\n")) return std::nullopt;
            record.created_folders.push_back(std::move(*folder));
        } else {
            return std::nullopt;
        }
    }
    if (cursor.at_end()) return record;
    if (cursor.take(kCommittedLine)) {
        record.committed = true;
        return cursor.at_end() ? std::optional(std::move(record)) : std::nullopt;
    }
    // A mark cut short was never synced, so no backup has gone yet: the commit can be undone.
    if (cursor.ran_out()) return record;
    return std::nullopt;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// Whether `path` still names the open file: a journal deleted by the one who held it before is
// not taken again.
bool names_this_file(const fs::path& path, int fd) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open_file.st_nlink > 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

std::optional<std::string> read_open_file(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxJournalBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        ssize_t got =
            ::pread(fd, text.data() + filled, text.size() - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

// Creates the folder and every missing one above it, each new name synced into its parent.
std::expected<void, std::error_code> make_folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (missing.empty()) return {};
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (auto synced = sync_folder(it->parent_path()); !synced) return synced;
    }
    return {};
}

}  // namespace

std::string journal_text(const CommitRecord& record) {
    std::string out(kFirstLine);
    for (const auto& pair : record.pairs) {
        out += kPairLine;
        put_path(out, pair.temp);
        put_path(out, pair.final_path);
        put_path(out, pair.backup.value_or(fs::path()));
        out += '\n';
    }
    for (const auto& folder : record.created_folders) {
        out += kFolderLine;
        put_path(out, folder);
        out += '\n';
    }
    out += kEndLine;
    if (record.committed) out += kCommittedLine;
    return out;
}

std::expected<CommitRecord, JournalFault> read_journal_text(std::string_view text) {
    JournalCursor cursor(text);
    auto record = read_record(cursor);
    if (record) return std::move(*record);
    return std::unexpected(cursor.ran_out() ? JournalFault::Unfinished : JournalFault::Damaged);
}

std::expected<CommitJournal, ExportError> CommitJournal::create(const fs::path& folder,
                                                                const CommitRecord& record) {
    auto failed = [](const fs::path& path, std::error_code error) {
        return std::unexpected(ExportError::write(path, WriteFailure::system(error)));
    };
    if (auto made = make_folder(folder); !made) return failed(folder, made.error());

    std::string name;
    int fd = -1;
    // A start that finds the new, empty journal before it is locked takes it for one a dead export
    // never finished, and deletes it: then another is made.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        name = (folder / kNameTemplate).string();
        fd = ::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
        if (fd < 0) return failed(folder, last_error());
        if (::flock(fd, LOCK_EX) != 0) {
            std::error_code error = last_error();
            ::close(fd);
            ::unlink(name.c_str());
            return failed(name, error);
        }
        if (!names_this_file(name, fd)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return failed(folder, std::make_error_code(std::errc::device_or_resource_busy));

    CommitJournal journal(fd, name);
    std::expected<void, std::error_code> done = write_all(fd, journal_text(record));
    if (done && ::fsync(fd) != 0) done = std::unexpected(last_error());
    if (done) done = sync_folder(folder);
    if (!done) {
        journal.remove();
        return failed(name, done.error());
    }
    return journal;
}

std::vector<std::pair<CommitJournal, std::optional<CommitRecord>>> CommitJournal::claim_left(
    const fs::path& folder) {
    std::vector<std::pair<CommitJournal, std::optional<CommitRecord>>> claimed;
    if (folder.empty()) return claimed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (!path.native().ends_with(kSuffix)) continue;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        CommitJournal journal(fd, path);
        // Held by a running export, or deleted by the one who held it before we got it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !names_this_file(path, fd)) continue;
        auto text = read_open_file(fd);
        if (!text) continue;
        auto record = read_journal_text(*text);
        if (record) {
            claimed.emplace_back(std::move(journal), std::move(*record));
        } else if (record.error() == JournalFault::Unfinished) {
            claimed.emplace_back(std::move(journal), std::nullopt);
        }
    }
    return claimed;
}

CommitJournal::CommitJournal(CommitJournal&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

CommitJournal& CommitJournal::operator=(CommitJournal&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

CommitJournal::~CommitJournal() {
    if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, std::error_code> CommitJournal::mark_committed() {
    if (::lseek(m_fd, 0, SEEK_END) < 0) return std::unexpected(last_error());
    if (auto written = write_all(m_fd, kCommittedLine); !written) return written;
    if (::fsync(m_fd) != 0) return std::unexpected(last_error());
    return {};
}

void CommitJournal::remove() {
    if (m_fd < 0) return;
    // Deleted while still held, so no one else ever takes a journal whose work is done.
    ::unlink(m_path.c_str());
    ::close(std::exchange(m_fd, -1));
}

}  // namespace sondrel
