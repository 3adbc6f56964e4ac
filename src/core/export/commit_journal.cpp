#include "core/export/commit_journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kNameTemplate = "XXXXXX.journal";
constexpr std::string_view kSuffix = ".journal";

// A record is two paths and a few numbers a track, a few hundred bytes; a file this large is not
// one of ours.
constexpr off_t kMaxJournalBytes = off_t{64} << 20;

std::error_code last_error() {
    return {errno, std::system_category()};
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
    std::expected<void, std::error_code> done = write_all(fd, journal_head_text(record));
    if (done && ::fsync(fd) != 0) done = std::unexpected(last_error());
    if (done) done = sync_folder(folder);
    if (!done) {
        journal.remove();
        return failed(name, done.error());
    }
    return journal;
}

std::vector<std::pair<CommitJournal, std::expected<CommitRecord, JournalFault>>>
CommitJournal::claim_left(const fs::path& folder) {
    std::vector<std::pair<CommitJournal, std::expected<CommitRecord, JournalFault>>> claimed;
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
        if (!text) {
            claimed.emplace_back(std::move(journal), std::unexpected(JournalFault::Damaged));
            continue;
        }
        claimed.emplace_back(std::move(journal), read_journal_text(*text));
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

std::expected<void, std::error_code> CommitJournal::append(std::string_view section) {
    if (::lseek(m_fd, 0, SEEK_END) < 0) return std::unexpected(last_error());
    if (auto written = write_all(m_fd, section); !written) return written;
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
