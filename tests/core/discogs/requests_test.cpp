/*
 * Follows a Discogs lookup from search terms or a release number to records: building the query,
 * naming the cache entry, sending the request and tidying the raw hits. Pure functions are checked
 * directly; the other tests run a `DiscogsClient` against a fake server with a temporary cache
 * folder. They count the server's requests to tell a cached answer from a fetched one. Releases
 * that fail to read are not cached, while image bytes are kept as they come.
 */
#include "core/discogs/requests.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/discogs/client.hpp"
#include "support/fake_discogs.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscogs;
using test::FakeHit;
using test::FakeReply;

// Points the client at the fake server and keeps its cache in the caller's folder for six hours,
// far longer than a test should run. Pass `std::nullopt` for a client without a token; leaving the
// argument out gives it the token `t`.
DiscogsClient client_for(const FakeDiscogs& server, const std::filesystem::path& cache_dir,
                         std::optional<std::string> token = "t") {
    ClientSettings settings;
    settings.base_url = server.base_url();
    settings.token = std::move(token);
    settings.cache = DiscogsCache(cache_dir, 6h);
    settings.min_interval = 0ns;
    return DiscogsClient(std::move(settings));
}

// Spaces become `+` and reserved characters percent codes, byte by byte, so `é` gives two codes,
// `%C3%A9`. Of the marks tried, `~._-` pass through and `*` doesn't. Names are encoded like
// values.
TEST(DiscogsRequests, EncodesQueryPairs) {
    EXPECT_EQ(query_pair("q", "AC/DC Live"), "q=AC%2FDC+Live");
    EXPECT_EQ(query_pair("q", "é*~._-"), "q=%C3%A9%2A~._-");
    EXPECT_EQ(query_pair("a b", "&="), "a+b=%26%3D");
    const std::vector<std::pair<std::string, std::string>> pairs = {{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(query_join(pairs), "a=1&b=2");
}

// Text is split at the first dash with spaces around it: `A - B - C` gives artist `A` and title `B
// - C`. If either side is empty, or the dash has no spaces, the whole text goes into `q`
// untrimmed.
TEST(DiscogsRequests, BuildsSearchQueries) {
    struct Row {
        SearchCriteria criteria;
        std::string query;
    };
    const std::string head = "type=release&format=Vinyl&";
    const std::string tail = "&per_page=50&page=1";
    const std::vector<Row> rows = {
        {{SearchKind::Text, "Artist - Title"}, "artist=Artist&release_title=Title"},
        {{SearchKind::Text, "  Artist  -  Title "}, "artist=Artist&release_title=Title"},
        {{SearchKind::Text, "A - B - C"}, "artist=A&release_title=B+-+C"},
        {{SearchKind::Text, " - Title"}, "q=+-+Title"},
        {{SearchKind::Text, "Artist - "}, "q=Artist+-+"},
        {{SearchKind::Text, "AC/DC Live"}, "q=AC%2FDC+Live"},
        {{SearchKind::Text, "A-B"}, "q=A-B"},
        {{SearchKind::Barcode, "123456"}, "barcode=123456"},
        {{SearchKind::CatNo, "SHVL 804"}, "catno=SHVL+804"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.criteria.value);
        EXPECT_EQ(search_query(row.criteria), head + row.query + tail);
    }
}

TEST(DiscogsRequests, HashesKeysWithFnv1a) {
    EXPECT_EQ(fnv1a_hex(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1a_hex("a"), "af63dc4c8601ec8c");
    // The slashes of a key become underscores in the cache's file name, so this entry is stored as
    // `discogs_releases_12.json`. Searches and images put a hash in the key instead of a number.
    EXPECT_EQ(release_cache_key(12), "discogs/releases/12");
    EXPECT_EQ(search_cache_key("a"), "discogs/search/af63dc4c8601ec8c");
    EXPECT_EQ(image_cache_key(""), "discogs/images/cbf29ce484222325");
}

TEST(DiscogsRequests, KeepsSearchHitsTidy) {
    struct Row {
        std::string year_json;
        std::optional<std::uint32_t> year;
    };
    // A year may be a whole number or text, and text may have outer spaces and a plus sign. It
    // must lie from 1 to 4294967295; the other values here, even `1987.0`, give no year rather
    // than an error.
    const std::vector<Row> rows = {
        {"1987", 1987},
        {"\"1987\"", 1987},
        {"\" 1987 \"", 1987},
        {"\"+1987\"", 1987},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"0", std::nullopt},
        {"\"0\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"1987a\"", std::nullopt},
        {"1987.5", std::nullopt},
        {"1987.0", std::nullopt},
        {"-1987", std::nullopt},
        {"null", std::nullopt},
        {"[1987]", std::nullopt},
        {"{}", std::nullopt},
        {"\"4294967296\"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.year_json);
        auto page =
            parse_search_page_json(R"({"results":[{"id":1,"year":)" + row.year_json + "}]}");
        ASSERT_TRUE(page) << page.error().message();
        EXPECT_EQ(search_result_from_raw(page->results.at(0)).year, row.year);
    }
    RawSearchResult raw;
    raw.id = 9;
    raw.title = "T";
    raw.country = "  UK ";
    raw.label = {"A", "B", "A", "B"};
    raw.format = {"Vinyl", "LP"};
    // Only the whole word counts as no `catno`: ` nonesuch 1 ` is trimmed and kept. The same raw
    // hit is reused, so the other fields must come out alike each time.
    for (const auto& [catno, kept] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"NONE", std::nullopt},
             {"None", std::nullopt},
             {"   ", std::nullopt},
             {" nonesuch 1 ", "nonesuch 1"}}) {
        SCOPED_TRACE(catno);
        raw.catno = catno;
        const SearchResult hit = search_result_from_raw(raw);
        EXPECT_EQ(hit.catno, kept);
        EXPECT_EQ(hit.country, "UK");
        // Repeats are dropped and the first of each keeps its place, so A, B, A, B gives A, B.
        EXPECT_EQ(hit.label, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(hit.format, (std::vector<std::string>{"Vinyl", "LP"}));
    }
    raw.country = " ";
    EXPECT_EQ(search_result_from_raw(raw).country, std::nullopt);
}

TEST(DiscogsRequests, SearchesOnceWithinTheCacheLife) {
    FakeDiscogs server;
    test::TempDir dir;
    const SearchCriteria criteria{SearchKind::Text, "AC/DC Live"};
    server.serve_search(criteria, test::search_json({FakeHit{.id = 1}, FakeHit{.id = 2}}));
    const DiscogsClient client = client_for(server, dir.path());
    for (int i = 0; i < 2; ++i) {
        const auto hits = client.search(criteria);
        ASSERT_TRUE(hits) << hits.error().message();
        ASSERT_EQ(hits->size(), 2u);
        EXPECT_EQ(hits->at(1).id, 2u);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/database/search?type=release&format=Vinyl&q=AC%2FDC+Live&per_page=50&page=1");
    EXPECT_TRUE(std::filesystem::exists(
        dir / ("discogs_search_" + fnv1a_hex(search_query(criteria)) + ".json")));
    // Another query is another entry.
    EXPECT_FALSE(client.search({SearchKind::Text, "AC/DC live"}));
    // The lower-case `l` makes a different query and so a different key. The fake has no answer
    // for it, so the search fails, but the request still counts: 1 + 1 = 2.
    EXPECT_EQ(server.request_count(), 2u);
}

TEST(DiscogsRequests, RefusesToSearchWithoutAToken) {
    FakeDiscogs server;
    test::TempDir dir;
    const auto hits = client_for(server, dir.path(), std::nullopt).search({SearchKind::Text, "x"});
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().message(),
              "searching Discogs needs a token. Create one at "
              "https://www.discogs.com/settings/developers and set it with `sondrel config set "
              "discogs-token <token>`");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(DiscogsRequests, KeepsTheFirstFiftyHits) {
    FakeDiscogs server;
    test::TempDir dir;
    std::vector<FakeHit> sixty;
    // The query asks for 50 per page, but the server sends 60 here. The client cuts the list
    // itself and keeps the order, so the last hit left is 50.
    for (std::uint64_t id = 1; id <= 60; ++id) sixty.push_back(FakeHit{.id = id});
    const SearchCriteria criteria{SearchKind::Barcode, "123"};
    server.serve_search(criteria, test::search_json(sixty));
    const auto hits = client_for(server, dir.path()).search(criteria);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 50u);
    EXPECT_EQ(hits->back().id, 50u);
}

TEST(DiscogsRequests, FetchesARelease) {
    FakeDiscogs server;
    test::TempDir dir;
    server.serve_release(12, test::release_json({.id = 12, .title = "The Wall"}));
    // Unlike a search, fetching a release works without a token.
    const DiscogsClient client = client_for(server, dir.path(), std::nullopt);
    for (int i = 0; i < 2; ++i) {
        const auto release = client.raw_release(12);
        ASSERT_TRUE(release) << release.error().message();
        EXPECT_EQ(release->title, "The Wall");
    }
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "discogs_releases_12.json"));
}

TEST(DiscogsRequests, RefetchesACachedAnswerThatIsNotUtf8OrDoesNotRead) {
    for (std::string cached : {std::string("{\"id\":12,\"title\":\"\xFF\"}"),
                               std::string("<html>down for maintenance</html>")}) {
        SCOPED_TRACE(cached);
        FakeDiscogs server;
        // The stream that fills the cache gets its own block, so it is closed and its bytes are
        // written out before the client looks for them.
        test::TempDir dir;
        { std::ofstream(dir / "discogs_releases_12.json", std::ios::binary) << cached; }
        const std::string good = test::release_json({.id = 12, .title = "Fresh"});
        server.serve_release(12, good);
        const auto release = client_for(server, dir.path()).raw_release(12);
        ASSERT_TRUE(release) << release.error().message();
        EXPECT_EQ(release->title, "Fresh");
        EXPECT_EQ(server.request_count(), 1u);
        std::ifstream in(dir / "discogs_releases_12.json", std::ios::binary);
        // The fetched answer must replace the bad entry byte for byte. `istreambuf_iterator` reads
        // unformatted characters and so keeps white space.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
    }
}

TEST(DiscogsRequests, CachesNoAnswerThatFailsToRead) {
    FakeDiscogs server;
    test::TempDir dir;
    server.set("/releases/12", FakeReply::ok("<html>down for maintenance</html>"));
    server.set("/releases/13", FakeReply::ok("{\"id\":13,\"title\":\"\xFF\"}"));
    const DiscogsClient client = client_for(server, dir.path());
    const auto page = client.raw_release(12);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().message(),
              "unexpected response from Discogs: expected value at line 1 column 1");
    const auto bytes = client.raw_release(13);
    ASSERT_FALSE(bytes);
    // Bytes that aren't UTF-8 are reported as a network error, text that isn't JSON as an
    // unexpected response.
    EXPECT_EQ(bytes.error().message(),
              "network error talking to Discogs: response isn't UTF-8: invalid byte sequence");
    EXPECT_FALSE(std::filesystem::exists(dir / "discogs_releases_12.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "discogs_releases_13.json"));
    // A failure isn't remembered, so asking for 12 again sends a third request after those for 12
    // and 13.
    EXPECT_FALSE(client.raw_release(12));
    EXPECT_EQ(server.request_count(), 3u);
}

TEST(DiscogsRequests, CachesImagesWhateverTheyHold) {
    FakeDiscogs server;
    test::TempDir dir;
    const std::string url = server.serve_jpeg("page.jpg", "<html>");
    const DiscogsClient client = client_for(server, dir.path());
    // Image bytes aren't checked, so even this text is stored and served again from the cache. Its
    // file is named by the hash of the address and ends in `.bin`, not `.json`.
    EXPECT_EQ(client.image(url), "<html>");
    EXPECT_EQ(client.image(url), "<html>");
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / ("discogs_images_" + fnv1a_hex(url) + ".bin")));
}

}  // namespace
}  // namespace sondrel
