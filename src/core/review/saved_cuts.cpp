/*
 * Ties a review's cuts to the exact recordings they were made on. Saving starts from a record
 * whose fingerprints are taken once, and the JSON text replaces the old file as a whole. Loading
 * parses that text and checks its version, but comparing it with the files on disk is a separate
 * step that has to pass before the cuts are used. A file that can't be used is renamed aside, not
 * deleted. The functions share no state: records and paths pass between them as arguments and
 * results.
 */
#include "core/review/saved_cuts.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/util/regular_file.hpp"
#include "core/util/text.hpp"
#include "core/util/try.hpp"
#include "core/util/whole_file.hpp"

namespace sondrel {
namespace fs = std::filesystem;

namespace {

// Saved hashes depend on this size: changing it gives larger recordings a different hash, so their
// existing saved cuts would be refused as changed.
constexpr std::uint64_t kFingerprintBytes = 1024 * 1024;
// Copies kept by set-asides; the bound only stops a file system that answers "exists" to every
// name from keeping us here.
constexpr unsigned kMaxSetAsideCopies = 10000;
constexpr mode_t kSavedCutsMode = 0600;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::unexpected<SavedCutsError> errno_error(int code) {
    return std::unexpected(SavedCutsError::io(std::error_code(code, std::generic_category())));
}

// Fills the buffer from `offset`; running out of file is an error.
std::expected<void, SavedCutsError> read_exact(int fd, std::span<unsigned char> buffer,
                                               std::uint64_t offset) {
    std::size_t done = 0;
    // pread may return less than was asked for, so each round continues where the last one
    // stopped: with 4096 bytes wanted and 1000 read, the next call asks for 3096 at offset + 1000.
    // An empty buffer makes no call and succeeds.
    while (done < buffer.size()) {
        ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
        if (got < 0) {
            // A signal that arrives before any data is no failure; the same range is asked for
            // again.
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        if (got == 0) return std::unexpected(SavedCutsError::short_read());
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// Takes the running hash so that blocks can be chained: the head's result is the starting value
// for the tail.
std::uint64_t fnv1a(std::uint64_t hash, std::span<const unsigned char> bytes) {
    for (unsigned char byte : bytes) {
        // The order matters: multiplying before the xor would be FNV-1, which gives other hashes
        // than the saved ones.
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

// Whether the file system can tell us anything about the path (following links).
bool has_metadata(const fs::path& path) {
    // Also false when a link leads nowhere or a folder on the way can't be searched, not just when
    // the name is absent.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// "{name}.bak" for the first copy, "{name}.2.bak", "{name}.3.bak"... after it.
fs::path set_aside_path(const fs::path& saved_cuts_path, unsigned copy) {
    fs::path backup = saved_cuts_path;
    backup += copy == 1 ? std::string(".bak") : fmt::format(".{}.bak", copy);
    return backup;
}

}  // namespace

fs::path sidecar_path(const fs::path& first_file) {
    std::string name = file_name_text(first_file);
    fs::path current = first_file.parent_path() / (name + ".sondrel.json");
    fs::path older = first_file.parent_path() / (name + ".tamsel.json");
    // When both names exist the current one wins and the older file is left alone.
    if (!has_metadata(current)) {
        std::error_code ignored;
        if (fs::is_regular_file(older, ignored)) fs::rename(older, current, ignored);
    }
    return current;
}

std::expected<Recording, SavedCutsError> fingerprint_recording(const fs::path& file) {
    std::error_code error;
    // Links are resolved first, so the recorded name is the target's, not the link's. A missing
    // file already fails here.
    fs::path path = fs::canonical(file, error);
    if (error) return std::unexpected(SavedCutsError::io(error));

    // A FIFO, socket or device among the recordings is refused, never waited on.
    auto opened = open_regular_file(path, LinkAtName::Follow);
    if (!opened) return std::unexpected(SavedCutsError::io(opened.error()));
    // Both reads below use this one descriptor, so a file renamed over the path between them can't
    // be mixed into the hash.
    const FileDescriptor& fd = opened->fd;
    const struct stat& info = opened->info;

    Recording recording;
    recording.path = path;
    recording.size = static_cast<std::uint64_t>(info.st_size);
    // A negative time would wrap to a huge unsigned value, so it stays 0. 5 s and 7 ns give
    // 5,000,000,007.
    if (info.st_mtim.tv_sec >= 0) {
        recording.modified_ns = static_cast<Uint128>(info.st_mtim.tv_sec) * 1'000'000'000U +
                                static_cast<Uint128>(info.st_mtim.tv_nsec);
    }

    // A 3 MiB file is read at 0 and at 2 MiB. A 10-byte file gives n = 10, so both reads cover the
    // same bytes and they are hashed twice. As n is never above the size, the tail's offset can't
    // wrap. An empty file keeps the offset basis as its hash.
    std::uint64_t n = std::min(recording.size, kFingerprintBytes);
    std::vector<unsigned char> buffer(n);
    std::uint64_t hash = kFnvOffsetBasis;
    SONDREL_TRY_VOID(read_exact(fd.get(), buffer, 0));
    hash = fnv1a(hash, buffer);
    SONDREL_TRY_VOID(read_exact(fd.get(), buffer, recording.size - n));
    hash = fnv1a(hash, buffer);
    recording.hash = fmt::format("{:016x}", hash);
    return recording;
}

std::expected<SavedCuts, SavedCutsError> new_saved_cuts(std::uint64_t release_id,
                                                        std::span<const fs::path> files,
                                                        std::vector<SideState> sides) {
    SavedCuts saved;
    saved.release_id = release_id;
    for (const fs::path& file : files)
        saved.recordings.push_back(SONDREL_TRY(fingerprint_recording(file)));
    saved.sides = std::move(sides);
    return saved;
}

std::expected<void, SavedCutsError> write_saved_cuts(const SavedCuts& saved, const fs::path& path) {
    // The text is complete before the disk is touched, so a path that can't be written as JSON
    // leaves the old file in place.
    std::string text = SONDREL_TRY(saved_cuts_json(saved));
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent; "." keeps the temporary file in the same folder as its
    // target.
    if (folder.empty()) folder = ".";
    auto replaced =
        replace_file(path, text, kSavedCutsMode, folder / ".sondrel-XXXXXX.part", TempName::Unique);
    if (!replaced) return std::unexpected(SavedCutsError::io(replaced.error()));
    return {};
}

std::expected<std::optional<SavedCuts>, std::string> load_saved_cuts(const fs::path& path) {
    // Never waits on a FIFO or reads a device: this runs on the command thread, under the lock.
    auto file = read_regular_file(path, kMaxSavedCutsBytes, LinkAtName::Follow);
    if (!file) {
        if (file.error() == std::errc::no_such_file_or_directory) return std::nullopt;
        return std::unexpected(file.error().message());
    }
    auto saved = parse_saved_cuts(file->bytes);
    if (!saved) return std::unexpected(std::move(saved).error());
    // This comes after the strict parse, so a file whose keys don't fit the current records fails
    // with the reader's message instead.
    if (saved->version != kSavedCutsVersion) {
        return std::unexpected(fmt::format("unknown version {}", saved->version));
    }
    return std::optional<SavedCuts>(std::move(*saved));
}

std::expected<void, std::string> check_saved_cuts(const SavedCuts& saved,
                                                  std::span<const fs::path> files) {
    const std::string other_recordings = "they were made for other recordings";
    if (files.size() != saved.recordings.size()) return std::unexpected(other_recordings);
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto fingerprint = fingerprint_recording(files[i]);
        std::string name = file_name_text(files[i]);
        if (!fingerprint) {
            return std::unexpected(fmt::format("{}: {}", name, fingerprint.error().message()));
        }
        const Recording& before = saved.recordings[i];
        // Folders are not compared, so recordings moved together with their saved cuts still
        // match. Files are paired by position, so the same files in another order don't.
        fs::path now_name = fingerprint->path.filename();
        fs::path then_name = before.path.filename();
        if (now_name.empty() || then_name.empty() || now_name != then_name) {
            return std::unexpected(other_recordings);
        }
        if (fingerprint->size != before.size || fingerprint->modified_ns != before.modified_ns ||
            fingerprint->hash != before.hash) {
            return std::unexpected(fmt::format("{} has changed since they were saved", name));
        }
    }
    return {};
}

std::optional<std::uint64_t> saved_release_id(std::span<const fs::path> files) {
    if (files.empty()) return std::nullopt;
    auto loaded = load_saved_cuts(sidecar_path(files.front()));
    if (!loaded || !loaded->has_value()) return std::nullopt;
    if (!check_saved_cuts(**loaded, files)) return std::nullopt;
    return (*loaded)->release_id;
}

std::expected<std::optional<std::string>, SavedCutsError> set_aside_saved_cuts(
    const fs::path& saved_cuts_path, std::string_view reason) {
    if (!has_metadata(saved_cuts_path)) return std::nullopt;
    // Each set-aside keeps its own copy: an earlier one may hold the only record of edits the
    // user wants back.
    for (unsigned copy = 1; copy <= kMaxSetAsideCopies; ++copy) {
        fs::path backup = set_aside_path(saved_cuts_path, copy);
        auto moved = rename_no_replace(saved_cuts_path, backup);
        if (moved) {
            return fmt::format("Ignored the saved cuts ({}); they're kept as {}", reason,
                               file_name_text(backup));
        }
        // Only a taken name leads on to the next number; any other failure would meet the next
        // name too.
        if (moved.error() != std::errc::file_exists)
            return std::unexpected(SavedCutsError::io(moved.error()));
    }
    return std::unexpected(SavedCutsError::io(std::make_error_code(std::errc::file_exists)));
}

}  // namespace sondrel
