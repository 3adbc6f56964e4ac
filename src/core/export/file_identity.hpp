#pragma once
// What tells a file the export made from another file later found at the same name: its inode,
// size and modification time. The device number is left out: it changes between mounts of one
// disk, and the paths already say which folder is meant. With what is at a path, and deleting a
// file of ours.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sondrel {

struct FileIdentity {
    std::uint64_t inode = 0;
    std::uint64_t size_bytes = 0;
    std::int64_t modified_ns = 0;  // since the epoch

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what is at `path` itself (a link is not followed); none when nothing is there
// or it is a folder.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The inode of the folder at `path` itself; none when nothing or something else is there.
std::optional<std::uint64_t> folder_inode(const std::filesystem::path& path);

// Whether `path` itself is a regular file without a byte.
bool is_empty_file(const std::filesystem::path& path);

// What is at a path, the path itself and not what a link there names.
enum class Entry { Missing, Folder, File, Other, Unknown };
Entry entry_at(const std::filesystem::path& path);

// Whether both names are one file (links not followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Deletes a file (never a folder); a name already gone counts as done.
bool remove_file(const std::filesystem::path& path);

}  // namespace sondrel
