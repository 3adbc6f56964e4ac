#pragma once
// Discogs answers kept as plain files in the cache folder, fresh for a time-to-live after their
// last write. Reading never fails (a problem is a miss); writing reports its first failure.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sondrel {

// "discogs/releases/12" → "discogs_releases_12": ASCII letters, digits and "-" stay, every other
// character (each non-ASCII one counted once) becomes "_".
std::string cache_file_stem(std::string_view key);

class DiscogsCache {
public:
    // The wall clock that file modification times are compared with.
    using Clock = std::function<std::filesystem::file_time_type()>;

    DiscogsCache(std::filesystem::path dir, std::chrono::seconds ttl, Clock clock = {});

    const std::filesystem::path& dir() const { return m_dir; }
    std::chrono::seconds ttl() const { return m_ttl; }

    // dir / (stem + "." + extension)
    static std::filesystem::path entry_path(const std::filesystem::path& dir, std::string_view key,
                                            std::string_view extension);

    // An entry written at most `ttl` ago, or dated in the future, is fresh.
    bool is_fresh(std::filesystem::file_time_type modified) const;

    // The bytes of a fresh entry; none for a missing, stale or unreadable one, for anything but a
    // regular file (a link, a FIFO, a folder) and for one over `max_bytes`.
    std::optional<std::string> read(std::string_view key, std::string_view extension,
                                    std::uint64_t max_bytes) const;

    // Replaces the entry through a new temporary file "{stem}.XXXXXX.{extension}.tmp" of its own,
    // so a link planted in the folder is never written through and two writers never meet.
    std::expected<void, std::error_code> write(std::string_view key, std::string_view extension,
                                               std::string_view bytes) const;

    // Deletes stale "discogs_*" and "musicbrainz_*" files ending in ".json", ".bin", ".json.tmp"
    // or ".bin.tmp" directly in the folder; everything else stays, and failures are ignored.
    void cleanup() const;

private:
    std::filesystem::file_time_type now() const;

    std::filesystem::path m_dir;
    std::chrono::seconds m_ttl;
    Clock m_clock;
};

}  // namespace sondrel
