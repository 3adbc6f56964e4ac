#pragma once
// Reading a small file whole and creating a new file in one go, with the operating system's errors.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace sondrel {

// The file's bytes. A folder at the path fails (EISDIR) rather than reading as empty.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Creates `path` with `mode` (refusing any existing file or link there), writes `bytes`, syncs them
// to the disk and closes it. On failure a file it created stays in place for the caller to handle.
std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path,
                                                    std::string_view bytes, mode_t mode);

}  // namespace sondrel
