/*
 * Pins down the on-disk cache of Discogs answers: how keys become file names, when an entry is
 * served, how a write lands and which files a clean-up deletes. Tests that touch the disk work in
 * a temporary folder, where put plants files with a chosen modification time, since that time
 * decides freshness. Most caches come from cache_in, whose clock stands still at kNow, so ages are
 * exact and no test waits for an entry to grow old.
 */
#include "core/discogs/cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t kAnyBytes = 1 << 20;

// Whole seconds, so a file system with coarse times stores them exactly.
const fs::file_time_type kNow =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());

void put(const fs::path& path, std::string_view bytes, fs::file_time_type modified) {
    { std::ofstream(path, std::ios::binary) << bytes; }
    // Has to follow the closing of the stream above: buffered bytes may reach the file as late as
    // that, and such a write would replace the time set here.
    fs::last_write_time(path, modified);
}

// The clock handed in gives kNow at each call, so a file dated kNow - 6h is exactly six hours old
// however slowly the test runs.
DiscogsCache cache_in(const fs::path& dir, std::chrono::seconds ttl) {
    return DiscogsCache(dir, ttl, [] { return kNow; });
}

TEST(DiscogsCache, NamesEntriesAfterTheirKeys) {
    EXPECT_EQ(cache_file_stem("discogs/releases/12"), "discogs_releases_12");
    EXPECT_EQ(cache_file_stem("discogs/search/00ff-AZ"), "discogs_search_00ff-AZ");
    EXPECT_EQ(cache_file_stem("a.b_c"), "a_b_c");
    // The three leading characters take 2, 3 and 4 bytes in UTF-8, so nine bytes become three
    // underscores.
    EXPECT_EQ(cache_file_stem("é€😀x"), "___x");  // one "_" per character, however long
    EXPECT_EQ(cache_file_stem("a.b"), cache_file_stem("aéb"));  // such keys share one file
    EXPECT_EQ(DiscogsCache::entry_path("/c", "discogs/releases/12", "json"),
              fs::path("/c/discogs_releases_12.json"));
}

TEST(DiscogsCache, ServesAnEntryWhileFreshAndTheFutureCountsAsFresh) {
    test::TempDir dir;
    const DiscogsCache cache = cache_in(dir.path(), 6h);
    const fs::path path = DiscogsCache::entry_path(dir.path(), "discogs/releases/1", "json");
    struct Row {
        const char* name;
        fs::file_time_type modified;
        bool fresh;
    };
    // The limit itself is still fresh: with six hours allowed, an age of 6h is served and 6h 1s is
    // not. A time ahead of the clock gives a negative age, which is below the limit.
    const Row rows[] = {
        {"just written", kNow, true},
        {"exactly the time-to-live ago", kNow - 6h, true},
        {"a moment past it", kNow - 6h - 1s, false},
        {"in the future", kNow + 48h, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(path, "{}", row.modified);
        EXPECT_EQ(cache.read("discogs/releases/1", "json", kAnyBytes),
                  row.fresh ? std::optional<std::string>("{}") : std::nullopt);
    }
    EXPECT_TRUE(fs::exists(path));  // a stale entry is left for the clean-up
}

TEST(DiscogsCache, MissesWhateverCannotBeRead) {
    test::TempDir dir;
    EXPECT_EQ(cache_in(dir / "missing", 6h).read("discogs/releases/1", "json", kAnyBytes),
              std::nullopt);
    const DiscogsCache cache = cache_in(dir.path(), 6h);
    // A folder under the very name the key maps to: the path exists but holds no bytes to read,
    // and that must be a miss, not an exception.
    fs::create_directory(dir / "discogs_releases_2.json");
    EXPECT_EQ(cache.read("discogs/releases/2", "json", kAnyBytes), std::nullopt);
    const DiscogsCache zero = cache_in(dir.path(), 0s);
    put(dir / "discogs_releases_3.json", "{}", kNow - 1s);
    EXPECT_EQ(zero.read("discogs/releases/3", "json", kAnyBytes), std::nullopt);
}

TEST(DiscogsCache, WritesThroughATemporaryFileAndCreatesTheFolder) {
    test::TempDir dir;
    // Neither a nor b exists yet, so the first write has to create both levels.
    const DiscogsCache cache(dir / "a" / "b", 6h);
    // The explicit length keeps the leading zero byte; from the literal alone the string would be
    // empty.
    ASSERT_TRUE(cache.write("discogs/images/00", "bin", std::string("\0\1", 2)));
    ASSERT_TRUE(cache.write("discogs/images/00", "bin", "second"));
    EXPECT_EQ(cache.read("discogs/images/00", "bin", kAnyBytes), "second");
    EXPECT_FALSE(fs::exists(dir / "a" / "b" / "discogs_images_00.bin.tmp"));
    // A zero time-to-live still writes.
    const DiscogsCache zero(dir.path(), 0s);
    ASSERT_TRUE(zero.write("discogs/releases/1", "json", "{}"));
    EXPECT_TRUE(fs::exists(dir / "discogs_releases_1.json"));
}

// Reads from disk without going through the cache, so it shows what a path really holds, following
// links. A file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DiscogsCache, NeverWritesThroughALinkPlantedAtATemporaryName) {
    test::TempDir dir;
    const DiscogsCache cache = cache_in(dir.path(), 6h);
    put(dir / "victim", "precious", kNow);
    // The link sits at the entry's name plus .tmp. Simply opening that name for writing would
    // follow it and overwrite victim, so the write has to succeed some other way.
    fs::create_symlink(dir / "victim", dir / "discogs_releases_1.json.tmp");
    ASSERT_TRUE(cache.write("discogs/releases/1", "json", "{\"id\":1}"));
    EXPECT_EQ(contents(dir / "victim"), "precious");
    const fs::path entry = dir / "discogs_releases_1.json";
    // symlink_status looks at the name itself. A plain status would follow a link to victim and
    // report a regular file too.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    EXPECT_EQ(contents(entry), "{\"id\":1}");
    // Nothing but the entry, the victim and the planted link is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(DiscogsCache, MissesAnEntryThatIsNoRegularFileOrTooLarge) {
    test::TempDir dir;
    const DiscogsCache cache = cache_in(dir.path(), 6h);
    put(dir / "elsewhere", "{}", kNow);
    // The target is fresh, small and readable, so the link alone is what makes this a miss.
    fs::create_symlink(dir / "elsewhere", dir / "discogs_releases_1.json");
    EXPECT_EQ(cache.read("discogs/releases/1", "json", kAnyBytes), std::nullopt);

    put(dir / "discogs_releases_2.json", "12345", kNow);
    // The limit is inclusive: five bytes pass a limit of 5. At 4 the entry is a miss, not a
    // shortened text.
    EXPECT_EQ(cache.read("discogs/releases/2", "json", 5), "12345");
    EXPECT_EQ(cache.read("discogs/releases/2", "json", 4), std::nullopt);

    // A FIFO with no writer: opening it plainly waits for one for ever.
    const fs::path fifo = dir / "discogs_releases_3.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on a thread of its own so that the test can stop waiting. The future's destructor waits
    // for the task, so a read stuck for good would hang the test unless it is released below.
    auto read = std::async(std::launch::async,
                           [&] { return cache.read("discogs/releases/3", "json", kAnyBytes); });
    if (read.wait_for(5s) != std::future_status::ready) {
        // Let the stuck read go before failing.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), std::nullopt);
}

TEST(DiscogsCache, ReportsAFolderItCannotCreate) {
    test::TempDir dir;
    // A regular file stands where a parent folder is needed, so creating sub fails whatever rights
    // the user has.
    put(dir / "file", "", kNow);
    EXPECT_FALSE(DiscogsCache(dir / "file" / "sub", 6h).write("k", "json", "{}"));
}

TEST(DiscogsCache, CleansOnlyStaleEntryFiles) {
    test::TempDir dir;
    const auto stale = kNow - 7h;
    struct Row {
        const char* name;
        fs::file_time_type modified;
        bool kept;
    };
    // To be deleted, a file must be stale and match by name at both ends. The stale rows that stay
    // each miss on the name: a wrong ending, a wrong prefix, something after .json, or a capital
    // letter.
    const Row rows[] = {
        {"discogs_releases_1.json", stale, false},
        {"discogs_images_ab.bin", stale, false},
        {"discogs_releases_2.json.tmp", stale, false},
        {"discogs_images_cd.bin.tmp", stale, false},
        {"musicbrainz_x.json", stale, false},
        {"discogs_releases_3.json", kNow - 1h, true},
        {"discogs_releases_4.json", kNow + 1h, true},
        {"discogs_notes.txt", stale, true},
        {"other.json", stale, true},
        {"discogs_x.json.bak", stale, true},
        {"Discogs_x.json", stale, true},
    };
    for (const Row& row : rows) put(dir / row.name, "x", row.modified);
    // Matches by name and by age, but is a folder, so it stays.
    fs::create_directory(dir / "discogs_folder.json");
    fs::last_write_time(dir / "discogs_folder.json", stale);
    fs::create_directory(dir / "sub");
    // One level down: the clean-up does not descend into folders.
    put(dir / "sub" / "discogs_releases_9.json", "x", stale);

    cache_in(dir.path(), 6h).cleanup();
    for (const Row& row : rows) EXPECT_EQ(fs::exists(dir / row.name), row.kept) << row.name;
    EXPECT_TRUE(fs::exists(dir / "discogs_folder.json"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "discogs_releases_9.json"));
    cache_in(dir / "missing", 6h).cleanup();  // nothing to list: nothing happens
}

TEST(DiscogsCache, ZeroTimeToLiveCleansEveryEntryFile) {
    test::TempDir dir;
    put(dir / "discogs_releases_1.json", "x", kNow - 1s);
    // Dated a second ahead, its age is minus one second, which does not exceed even a limit of
    // zero, so it stays while the file one second old goes.
    put(dir / "discogs_releases_2.json", "x", kNow + 1s);
    cache_in(dir.path(), 0s).cleanup();
    EXPECT_FALSE(fs::exists(dir / "discogs_releases_1.json"));
    EXPECT_TRUE(fs::exists(dir / "discogs_releases_2.json"));
}

}  // namespace
}  // namespace sondrel
