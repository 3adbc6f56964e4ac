/*
 * Examines directory entries with lstat, so a symbolic link is judged as itself and not by its
 * target. Most lookups go through status_of, which turns a failed call into none; entry_at calls
 * lstat directly because it needs errno to tell an absent name from one that could not be
 * examined.
 */
#include "core/export/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sondrel {
namespace {

std::optional<struct stat> status_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    auto status = status_of(path);
    if (!status || S_ISDIR(status->st_mode)) return std::nullopt;
    // Seconds are scaled to nanoseconds before adding: 2 s and 5 ns give 2,000,000,005.
    return FileIdentity{static_cast<std::uint64_t>(status->st_ino),
                        static_cast<std::uint64_t>(status->st_size),
                        static_cast<std::int64_t>(status->st_mtim.tv_sec) * 1'000'000'000 +
                            status->st_mtim.tv_nsec};
}

std::optional<std::uint64_t> folder_inode(const std::filesystem::path& path) {
    auto status = status_of(path);
    if (!status || !S_ISDIR(status->st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status->st_ino);
}

bool is_empty_file(const std::filesystem::path& path) {
    auto status = status_of(path);
    return status && S_ISREG(status->st_mode) && status->st_size == 0;
}

Entry entry_at(const std::filesystem::path& path) {
    struct stat status {};
    // ENOTDIR means a parent in the path is no folder, so nothing can be there. Other errors, such
    // as a denied permission, prove nothing.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Entry::Missing : Entry::Unknown;
    if (S_ISDIR(status.st_mode)) return Entry::Folder;
    return S_ISREG(status.st_mode) ? Entry::File : Entry::Other;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto first = status_of(a);
    auto second = status_of(b);
    // Inode numbers are unique only within one device, so both must match. Two missing names do
    // not count as the same file.
    return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

bool remove_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace sondrel
