/*
 * Maps each key to one file name in the cache folder and judges an entry's age by that file's
 * modification time, with no index beside it. Writing builds a temporary file next to the entry
 * and replaces the entry with it, while reading and clean-up share one freshness test, so clean-up
 * deletes only what a read would already treat as a miss. Clean-up recognises its files by name
 * alone, so the names built for entries and temporaries have to keep matching its test.
 */
#include "core/discogs/cache.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>

#include "core/util/text.hpp"
#include "core/util/whole_file.hpp"

namespace fs = std::filesystem;

namespace sondrel {
namespace {

// Entries are data anyone may read, as they were when written through a plain open.
constexpr mode_t kEntryMode = 0644;

// Plain range tests rather than the C library's character classes, whose answers depend on the
// locale.
bool is_kept_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Both the prefix and the ending must match, so that other files in the folder are left alone. A
// new key prefix or extension has to be added here, or its stale entries stay for good.
bool is_entry_name(std::string_view name) {
    if (!name.starts_with("discogs_") && !name.starts_with("musicbrainz_")) return false;
    constexpr std::array<std::string_view, 4> kEndings = {".json", ".bin", ".json.tmp", ".bin.tmp"};
    for (std::string_view ending : kEndings)
        if (name.ends_with(ending)) return true;
    return false;
}

}  // namespace

// For example, "a/é" is the bytes 61 2F C3 A9 and becomes "a__": one mark for the slash and one
// for the two-byte letter.
std::string cache_file_stem(std::string_view key) {
    std::string stem;
    stem.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x80) {
            stem.push_back(is_kept_ascii(c) ? static_cast<char>(c) : '_');
            continue;
        }
        // One "_" per character: skip the continuation bytes of a UTF-8 sequence.
        stem.push_back('_');
        while (i + 1 < key.size() && (static_cast<unsigned char>(key[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return stem;
}

DiscogsCache::DiscogsCache(fs::path dir, std::chrono::seconds ttl, Clock clock)
    : m_dir(std::move(dir)), m_ttl(ttl), m_clock(std::move(clock)) {}

fs::path DiscogsCache::entry_path(const fs::path& dir, std::string_view key,
                                  std::string_view extension) {
    std::string name = cache_file_stem(key);
    name += '.';
    name += extension;
    return dir / name;
}

fs::file_time_type DiscogsCache::now() const {
    return m_clock ? m_clock() : fs::file_time_type::clock::now();
}

// An age of exactly the time-to-live is still fresh. Times at or after now return first, so the
// subtraction is left with past times only.
bool DiscogsCache::is_fresh(fs::file_time_type modified) const {
    const fs::file_time_type current = now();
    if (modified >= current) return true;
    return current - modified <= m_ttl;
}

std::optional<std::string> DiscogsCache::read(std::string_view key, std::string_view extension,
                                              std::uint64_t max_bytes) const {
    // The modification time comes back with the bytes; a second look-up by name could meet a
    // replacement written in between.
    auto file = read_regular_file(entry_path(m_dir, key, extension), max_bytes, LinkAtName::Refuse);
    if (!file || !is_fresh(file->modified)) return std::nullopt;
    return std::move(file->bytes);
}

std::expected<void, std::error_code> DiscogsCache::write(std::string_view key,
                                                         std::string_view extension,
                                                         std::string_view bytes) const {
    std::error_code error;
    // A folder that already exists is no error, so the first write and later ones take the same
    // path.
    fs::create_directories(m_dir, error);
    if (error) return std::unexpected(error);
    // The clean-up knows the name by its prefix and its ".{extension}.tmp" ending.
    const fs::path temporary =
        m_dir / fmt::format("{}.XXXXXX.{}.tmp", cache_file_stem(key), extension);
    return replace_file(entry_path(m_dir, key, extension), bytes, kEntryMode, temporary,
                        TempName::Unique);
}

void DiscogsCache::cleanup() const {
    std::error_code error;
    fs::directory_iterator entries(m_dir, error);
    if (error) return;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return;
        const fs::path path = it->path();
        if (!is_entry_name(lossy_utf8(path.filename().native()))) continue;
        std::error_code ignored;
        const fs::file_time_type modified = fs::last_write_time(path, ignored);
        // A file whose time can't be read stays. So does another writer's temporary file while it
        // is within the time-to-live; only leftovers older than that go.
        if (ignored || is_fresh(modified)) continue;
        // unlink, not remove: a folder named like an entry must stay.
        ::unlink(path.c_str());
    }
}

}  // namespace sondrel
