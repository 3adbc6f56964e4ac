#pragma once
// The saved-cuts file beside the recordings: the review's sides, the release they were made for,
// and a fingerprint of every recording so that cuts are never restored onto recordings that
// changed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/review/saved_cuts_error.hpp"
#include "core/review/side_state.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {

inline constexpr std::uint32_t kSavedCutsVersion = 1;
// Our own files stay far below this: a thousand-track release on a hundred recordings writes
// under 200 KB. The bound matches the largest call the page can make (ten thousand paths of the
// longest kind), so no file written for files the page could choose is refused, while a stray
// file of gigabytes is never read whole on the command thread.
inline constexpr std::uint64_t kMaxSavedCutsBytes = std::uint64_t{64} << 20;

// One recording's fingerprint.
struct Recording {
    std::filesystem::path path;  // canonical: absolute, links resolved
    std::uint64_t size = 0;      // bytes
    Uint128 modified_ns = 0;     // since 1970-01-01 00:00 UTC; 0 for earlier times
    std::string hash;            // FNV-1a 64 of the first and last MiB, 16 lowercase hex digits

    bool operator==(const Recording&) const = default;
};

struct SavedCuts {
    std::uint32_t version = kSavedCutsVersion;
    std::uint64_t release_id = 0;
    std::vector<Recording> recordings;  // in the order of the file list
    std::vector<SideState> sides;       // in review order
};

// "{first file's name}.sondrel.json" beside the first file. An older "{name}.tamsel.json" there is
// moved to that name when the current one is absent (a failed move is ignored).
std::filesystem::path sidecar_path(const std::filesystem::path& first_file);

// Size, modification time and the FNV-1a 64 hash of the head and tail (up to 1 MiB each). A
// FIFO, socket or device is refused without being opened ("not a regular file").
std::expected<Recording, SavedCutsError> fingerprint_recording(const std::filesystem::path& file);

// Version 1 with every file fingerprinted in order; the first failure is returned.
std::expected<SavedCuts, SavedCutsError> new_saved_cuts(
    std::uint64_t release_id, std::span<const std::filesystem::path> files,
    std::vector<SideState> sides);

// The exact text of the file: two-space indentation, keys in record order, no final newline.
std::expected<std::string, SavedCutsError> saved_cuts_json(const SavedCuts& saved);

// Parses the file's text; the error is the JSON reader's message.
std::expected<SavedCuts, std::string> parse_saved_cuts(std::string_view text);

// Replaces the file through a synced temporary ".sondrel-XXXXXX.part" in the same folder; on
// failure the old file stays as it was and the temporary file is removed.
std::expected<void, SavedCutsError> write_saved_cuts(const SavedCuts& saved,
                                                     const std::filesystem::path& path);

// None when there is no file; otherwise the record, or why it cannot be used (a FIFO, socket or
// device there, or a file far larger than any we write, is never read and gives the reason).
std::expected<std::optional<SavedCuts>, std::string> load_saved_cuts(
    const std::filesystem::path& path);

// Whether the saved fingerprints still match the files (by file name, size, time and hash).
std::expected<void, std::string> check_saved_cuts(const SavedCuts& saved,
                                                  std::span<const std::filesystem::path> files);

// The release of a usable saved-cuts file of these recordings; any failure gives none.
std::optional<std::uint64_t> saved_release_id(std::span<const std::filesystem::path> files);

// Renames the file to "{name}.bak", or to "{name}.2.bak", "{name}.3.bak"... when earlier copies
// are kept there (none is ever replaced), and returns the note naming the copy; none when there
// is no file.
std::expected<std::optional<std::string>, SavedCutsError> set_aside_saved_cuts(
    const std::filesystem::path& saved_cuts_path, std::string_view reason);

}  // namespace sondrel
