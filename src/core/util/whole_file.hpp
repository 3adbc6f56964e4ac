#pragma once
// Reading a small file whole, creating a new file in one go, replacing a file atomically, moving
// a file to a free name and syncing a folder's entries, with the operating system's errors.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/util/regular_file.hpp"

namespace sondrel {

// The file's bytes. A folder at the path fails (EISDIR) rather than reading as empty.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// A file's bytes with its last-modification time.
struct FileBytes {
    std::string bytes;
    std::filesystem::file_time_type modified;
};

// The bytes of `path` when it is a regular file of at most `max_bytes`, opened without waiting
// (a FIFO, a socket or a device there is refused, never opened: not_regular_file_error()). A
// folder fails with EISDIR, a link under LinkAtName::Refuse with ELOOP, a larger file with EFBIG.
std::expected<FileBytes, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes,
                                                            LinkAtName links);

// Creates `path` with `mode` (refusing any existing file or link there), writes `bytes`, syncs them
// to the disk and closes it. On failure a file it created stays in place for the caller to handle.
std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path,
                                                    std::string_view bytes, mode_t mode);

// How replace_file names its temporary file.
enum class TempName {
    Fixed,   // as given; one left there by an earlier failed replace is removed first
    Unique,  // the last "XXXXXX" of the given file name becomes six random characters
};

// Writes `bytes` to a new temporary file with `mode` (created exclusively, never through a link),
// syncs it to the disk and renames it over `target`. On failure `target` is left as it was and
// the temporary file is removed.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view bytes, mode_t mode,
                                                  const std::filesystem::path& temporary,
                                                  TempName naming);

// Renames `from` to `to` unless `to` exists (EEXIST then), even when another process creates `to`
// meanwhile, wherever the file system can promise that (a rename that refuses to replace, or a
// second hard link); on one that can do neither, `to` is looked at just before the rename.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// Syncs the folder's entries (names created, renamed or deleted in it) to the disk; the empty path
// is the current folder.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

}  // namespace sondrel
