/*
 * Reads whole files, writes new ones, replaces existing ones and moves files without overwriting,
 * using system calls directly and returning failures as error codes. Both writers share one helper
 * that syncs the data before closing. A replacement is written under a temporary name and then
 * renamed over the target, so a reader opening the target finds the old content or the new, not a
 * mixture. Making the changed name itself durable takes a separate sync of the folder.
 */
#include "core/util/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sondrel {
namespace {

// Call it straight after the failure: a later close or unlink may overwrite errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

// Writes every byte, syncs them to the disk and closes, reporting a failed close.
std::expected<void, std::error_code> fill_and_close(FileDescriptor& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
    // Released first, so the destructor cannot close the same number again after a failed close,
    // when it may already belong to another file.
    if (::close(fd.release()) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace

// Checks neither kind nor size, so a FIFO can make it wait and a large file is held in memory
// whole.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    std::string bytes;
    char buffer[16384];
    while (true) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::expected<FileBytes, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes,
                                                            LinkAtName links) {
    auto opened = open_regular_file(path, links);
    if (!opened) return std::unexpected(opened.error());
    const struct stat& info = opened->info;
    const FileDescriptor& fd = opened->fd;
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    // Refuses by the recorded size before reading anything; a file of exactly max_bytes is
    // accepted. The check also bounds the reserve below.
    if (size > max_bytes) return std::unexpected(std::make_error_code(std::errc::file_too_large));

    FileBytes file;
    const std::chrono::sys_time<std::chrono::nanoseconds> modified =
        std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec)) +
        std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    file.modified = std::chrono::file_clock::from_sys(modified);
    file.bytes.reserve(static_cast<std::size_t>(size));
    // The file may grow while it is read: never take more than one byte past the limit.
    char buffer[16384];
    while (true) {
        const std::uint64_t room =
            max_bytes - std::min<std::uint64_t>(max_bytes, file.bytes.size());
        // With a limit of 10 and 8 bytes read, room is 2 and 3 are asked for: a third byte proves
        // the file too large. At the limit itself one byte is still asked for, so a read of 0
        // there means the end of the file.
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room + 1));
        ssize_t got = ::read(fd.get(), buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        file.bytes.append(buffer, static_cast<std::size_t>(got));
        if (file.bytes.size() > max_bytes)
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return file;
}

std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path,
                                                    std::string_view bytes, mode_t mode) {
    // O_EXCL makes an existing name fail with EEXIST, even when it is a dangling link.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) return std::unexpected(last_error());
    return fill_and_close(fd, bytes);
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view bytes, mode_t mode,
                                                  const std::filesystem::path& temporary,
                                                  TempName naming) {
    // The temporary must be on the target's file system, or the rename fails with EXDEV.
    std::string temp_path = temporary.string();
    int raw_fd = -1;
    if (naming == TempName::Unique) {
        const std::string name = temporary.filename().string();
        const std::size_t x = name.rfind("XXXXXX");
        if (x == std::string::npos)
            return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        // Characters after the pattern: "a.XXXXXX.tmp" has 12, with x at 2, so the suffix is 4.
        // The search covers the file name alone, not the folders before it.
        const auto suffix = static_cast<int>(name.size() - x - 6);
        // Writes the chosen name into temp_path, which the later rename and unlinks rely on.
        raw_fd = ::mkostemps(temp_path.data(), suffix, O_CLOEXEC);
        // mkostemps creates the file with mode 0600. fchmod sets `mode` exactly, whereas the open
        // in the other branch has it reduced by the umask.
        if (raw_fd >= 0 && ::fchmod(raw_fd, mode) != 0) {
            const std::error_code error = last_error();
            ::close(raw_fd);
            ::unlink(temp_path.c_str());
            return std::unexpected(error);
        }
    } else {
        // Whatever is still there after this makes the exclusive create below fail.
        ::unlink(temp_path.c_str());
        raw_fd =
            ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    if (raw_fd < 0) return std::unexpected(last_error());

    // The temporary file is ours until it has been renamed into place.
    FileDescriptor fd(raw_fd);
    // The data is synced before the rename, so the target's name is not moved onto content still
    // waiting to reach the disk.
    auto written = fill_and_close(fd, bytes);
    if (written && ::rename(temp_path.c_str(), target.c_str()) != 0) {
        written = std::unexpected(last_error());
    }
    if (!written) ::unlink(temp_path.c_str());
    return written;
}

std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    // Checks and renames in one step; a taken name gives EEXIST, which is returned at once.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL: the file system has no such rename (NFS); a second name then does the same.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
    // link also fails with EEXIST on a taken name, so this way does not overwrite either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // ENOENT: the old name went meanwhile, and the file lives on under the new one alone.
        if (::unlink(from.c_str()) == 0 || errno == ENOENT) return {};
        // Saved before the next unlink can change errno. Dropping the new name leaves the file
        // under its old one alone.
        const std::error_code error = last_error();
        ::unlink(to.c_str());
        return std::unexpected(error);
    }
    // No hard links either (some FUSE file systems): only a look just before the rename is left.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return std::unexpected(last_error());
    struct stat existing {};
    // lstat, so a dangling link also counts as a taken name.
    if (::lstat(to.c_str(), &existing) == 0)
        return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
    // An empty folder, as parent_path() gives for a bare file name, means the current one.
    FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    // EINVAL: a file system with nothing to sync there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return std::unexpected(last_error());
    return {};
}

}  // namespace sondrel
