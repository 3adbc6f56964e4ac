/*
 * Checks how raw Discogs JSON for releases and search pages becomes records, and the exact error
 * text when it doesn't. One large table feeds refused and borderline release text through
 * `error_of`; the other tests parse mostly accepted text and look at the fields it fills. Error
 * messages carry a line and column, so changing the spacing of a JSON literal can change its
 * expected message. Releases and search pages share one nesting budget, which accepts 127 open
 * levels and refuses the 128th.
 */
#include "core/discogs/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sondrel {
namespace {

// Folds a parse result into one string, so the table can list accepted and refused input alike.
// `ok` says nothing about the fields that were read.
std::string error_of(std::string_view json) {
    auto release = parse_release_json(json);
    if (release) return "ok";
    return release.error().message();
}

// A release whose track list nests index entries `levels` deep, ending in an empty track. The
// release and its track list open 2 levels, each index entry 2 more, the last track 1.
std::string nested_sub_tracks(int levels) {
    // With `levels` at 62 the text opens 2 + 124 + 1 = 127 levels; with 63, the last `[` is
    // already level 2 + 126 = 128.
    std::string json = R"({"id":1,"tracklist":[)";
    for (int i = 0; i < levels; ++i) json += R"({"sub_tracks":[)";
    json += "{}";
    for (int i = 0; i < levels; ++i) json += "]}";
    json += "]}";
    return json;
}

// `rfind` counts from zero and columns from one, hence the added 1. This holds only for text on a
// single line.
std::string recursion_error_at_last_open(const std::string& json) {
    return "recursion limit exceeded at line 1 column " + std::to_string(json.rfind('[') + 1);
}

// Compares wording and position together, so a parser change that moves a column by one fails here
// even if the input is still refused.
TEST(DiscogsRecords, RefusesAnswersWithTheExactProblem) {
    struct Row {
        const char* name;
        std::string json;
        std::string error;
    };
    // A misplaced null or string is reported where it starts: column 7 in `{"id":null}`. A number
    // that doesn't fit an integer field is reported one past its last digit: `-1` fills columns 7
    // and 8 of `{"id":-1}`, so the error is at 9. A missing field is reported at the closing
    // bracket, and one-line text that ends early at its length, such as 16 + 200000 = 200016. A
    // release array takes 16 elements, so the 17th, at column 60, is trailing characters.
    const Row rows[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 0"},
        {"only whitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
        {"empty object", "{}", "missing field `id` at line 1 column 2"},
        {"null title", R"({"id":1,"title":null})",
         "invalid type: null, expected a string at line 1 column 17"},
        {"null tracklist", R"({"id":1,"tracklist":null})",
         "invalid type: null, expected a sequence at line 1 column 21"},
        {"null labels", R"({"id":1,"labels":null})",
         "invalid type: null, expected a sequence at line 1 column 18"},
        {"null id", R"({"id":null})", "invalid type: null, expected u64 at line 1 column 7"},
        {"year as text", R"({"id":1,"year":"1975"})",
         "invalid type: string \"1975\", expected u32 at line 1 column 16"},
        {"title as number", R"({"id":1,"title":5})",
         "invalid type: integer `5`, expected a string at line 1 column 17"},
        {"negative id", R"({"id":-1})",
         "invalid value: integer `-1`, expected u64 at line 1 column 9"},
        {"fractional id", R"({"id":1.0})",
         "invalid type: floating point `1`, expected u64 at line 1 column 10"},
        {"exponent id", R"({"id":1e3})",
         "invalid type: floating point `1000`, expected u64 at line 1 column 10"},
        {"id past u64", R"({"id":18446744073709551616})",
         "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 27"},
        {"year past u32", R"({"id":1,"year":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
        {"label without name", R"({"id":1,"labels":[{"catno":"X 1"}]})",
         "missing field `name` at line 1 column 33"},
        {"identifier too short", R"({"id":1,"identifiers":[["Barcode"]]})",
         "invalid length 1, expected struct RawIdentifier with 2 elements at line 1 column 34"},
        {"release as empty array", "[]",
         "invalid length 0, expected struct RawRelease with 16 elements at line 1 column 2"},
        {"release array too long",
         R"([1,"T",null,null,null,null,null,[],[],[],[],[],[],[],[],[],0])",
         "trailing characters at line 1 column 60"},
        {"label array too long", R"({"id":1,"labels":[["L","C","X"]]})",
         "trailing characters at line 1 column 28"},
        {"label array trailing comma", R"({"id":1,"labels":[["L","C",]]})",
         "trailing comma at line 1 column 28"},
        {"array trailing comma inside list", R"({"id":1,"genres":["Rock",]})",
         "trailing comma at line 1 column 26"},
        {"duplicate known key", R"({"id":1,"title":"A","title":"B"})",
         "duplicate field `title` at line 1 column 28"},
        {"keys differ by case", R"({"ID":1,"Title":"A"})",
         "missing field `id` at line 1 column 20"},
        {"release as string", R"("x")",
         "invalid type: string \"x\", expected struct RawRelease at line 1 column 1"},
        {"label as number", R"({"id":1,"labels":[7]})",
         "invalid type: integer `7`, expected struct RawLabel at line 1 column 19"},
        {"trailing text", R"({"id":1} x)", "trailing characters at line 1 column 10"},
        {"second value", R"({"id":1}{})", "trailing characters at line 1 column 9"},
        {"cut short", R"({"id":1,"title":"A)", "EOF while parsing a string at line 1 column 18"},
        {"cut after key", R"({"id")", "EOF while parsing an object at line 1 column 5"},
        {"cut in list", R"({"id":1,"genres":["a")", "EOF while parsing a list at line 1 column 21"},
        {"missing colon", R"({"id" 1})", "expected `:` at line 1 column 7"},
        {"missing comma", R"({"id":1 "title":"x"})", "expected `,` or `}` at line 1 column 9"},
        {"list missing comma", R"({"id":1,"genres":["a" "b"]})",
         "expected `,` or `]` at line 1 column 23"},
        {"object trailing comma", R"({"id":1,})", "trailing comma at line 1 column 9"},
        {"key not a string", R"({id:1})", "key must be a string at line 1 column 2"},
        {"bad value", R"({"id":1,"x":nope})", "expected ident at line 1 column 14"},
        {"bad value start", R"({"id":1,"x":?})", "expected value at line 1 column 13"},
        {"position on a later line", "{\n  \"id\": 1,\n  \"title\": 2\n}",
         "invalid type: integer `2`, expected a string at line 3 column 12"},
        {"128 levels through known fields", nested_sub_tracks(63),
         recursion_error_at_last_open(nested_sub_tracks(63))},
        {"127 levels through known fields", nested_sub_tracks(62), "ok"},
        {"deep nesting inside a skipped value",
         R"({"id":1,"extra":)" + std::string(5000, '[') + std::string(5000, ']') + "}", "ok"},
        {"unbalanced deep nesting inside a skipped value",
         R"({"id":1,"extra":)" + std::string(200000, '['),
         "EOF while parsing a list at line 1 column 200016"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(error_of(row.json), row.error);
    }
}

// Only `id` is required: the title falls back to an empty string, the five optional fields to no
// value and the nine lists to empty.
TEST(DiscogsRecords, FillsDefaultsForMissingAndNullOptionalKeys) {
    auto release = parse_release_json(R"({"id":1})");
    // ASSERT leaves the test on failure, before the lines below dereference a result that holds an
    // error.
    ASSERT_TRUE(release) << release.error().message();
    EXPECT_EQ(release->id, 1U);
    EXPECT_EQ(release->title, "");
    EXPECT_FALSE(release->year || release->released || release->country || release->uri ||
                 release->master_id);
    EXPECT_TRUE(release->artists.empty() && release->extraartists.empty() &&
                release->labels.empty() && release->formats.empty() && release->genres.empty() &&
                release->styles.empty() && release->identifiers.empty() &&
                release->images.empty() && release->tracklist.empty());

    // An explicit null counts as absent for these optional fields. Title, labels and tracklist are
    // stricter: they may be left out, but the table above refuses null for them.
    auto nulls = parse_release_json(R"({"id":2,"year":null,"master_id":null,"country":null})");
    ASSERT_TRUE(nulls) << nulls.error().message();
    EXPECT_FALSE(nulls->year || nulls->master_id || nulls->country);
}

// A record may also come as an array that fills the fields by position. A release can stop after
// its title and a track can be empty, but an identifier needs both its elements.
TEST(DiscogsRecords, ReadsArrayFormRecords) {
    auto release = parse_release_json(R"([5, "Title"])");
    ASSERT_TRUE(release) << release.error().message();
    EXPECT_EQ(release->id, 5U);
    EXPECT_EQ(release->title, "Title");
    EXPECT_FALSE(release->year);

    auto with_parts = parse_release_json(
        R"({"id":1,"identifiers":[["Barcode","123"]],"tracklist":[[],["A1","track","Song"]]})");
    ASSERT_TRUE(with_parts) << with_parts.error().message();
    ASSERT_EQ(with_parts->identifiers.size(), 1U);
    EXPECT_EQ(with_parts->identifiers[0].type, "Barcode");
    EXPECT_EQ(with_parts->identifiers[0].value, "123");
    ASSERT_EQ(with_parts->tracklist.size(), 2U);
    EXPECT_EQ(with_parts->tracklist[0].position, "");
    EXPECT_EQ(with_parts->tracklist[0].title, "");
    EXPECT_EQ(with_parts->tracklist[1].position, "A1");
    EXPECT_EQ(with_parts->tracklist[1].type_, "track");
    EXPECT_EQ(with_parts->tracklist[1].title, "Song");
}

// Unknown keys are passed over whole. A repeated `notes` is no error, though a repeated `title`
// is, and keys match by exact case, so `ID` and `Title` neither fill nor clash with `id` and
// `title`.
TEST(DiscogsRecords, SkipsUnknownKeysWhateverTheyHold) {
    // In a raw string the backslashes reach the parser as written, so the first note exercises
    // JSON escapes, not C++ ones.
    auto release = parse_release_json(R"({
        "notes": "a \"quoted\" note\n", "notes": null, "ID": 9, "Title": "x",
        "community": {"have": 12, "rating": {"average": 4.5e0, "count": -3}, "list": [[], {}, [1, [2]]]},
        "id": 7, "estimated_weight": 230, "blocked_from_sale": false, "data_quality": true,
        "videos": [{"uri": "u", "embed": true}], "title": "Kept"
    } )");
    ASSERT_TRUE(release) << release.error().message();
    EXPECT_EQ(release->id, 7U);
    EXPECT_EQ(release->title, "Kept");
}

TEST(DiscogsRecords, ReadsSearchPages) {
    auto page = parse_search_page_json(R"({
        "pagination": {"page": 1, "pages": 1, "items": 3, "urls": {}},
        "results": [
            {"id": 11, "type": "release", "title": "Plain Arc - Low Tide", "year": "1975",
             "country": "UK", "format": ["Vinyl", "LP"], "label": ["Harbour"], "catno": "HB 1"},
            {"id": 12, "year": 1976, "catno": null},
            {"id": 13, "year": null, "style": ["Ambient"]}
        ]})");
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->results.size(), 3U);
    const RawSearchResult& first = page->results[0];
    EXPECT_EQ(first.id, 11U);
    EXPECT_EQ(first.type, "release");
    EXPECT_EQ(first.title, "Plain Arc - Low Tide");
    ASSERT_TRUE(first.year);
    // The year stays the JSON value that was sent, here a string and not a number.
    // `search_result_from_raw` turns it into a number later.
    EXPECT_EQ(*first.year, nlohmann::ordered_json("1975"));
    EXPECT_EQ(first.country, "UK");
    EXPECT_EQ(first.format, (std::vector<std::string>{"Vinyl", "LP"}));
    EXPECT_EQ(first.label, (std::vector<std::string>{"Harbour"}));
    EXPECT_EQ(first.catno, "HB 1");
    ASSERT_TRUE(page->results[1].year);
    // Checks the kind before the value, since `get` for a number throws if the JSON value is a
    // string.
    EXPECT_TRUE(page->results[1].year->is_number_unsigned());
    EXPECT_EQ(page->results[1].year->get<std::uint64_t>(), 1976U);
    EXPECT_FALSE(page->results[1].catno);
    EXPECT_FALSE(page->results[2].year);

    auto empty = parse_search_page_json(R"({"pagination":{}})");
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->results.empty());

    // One hit without an `id` fails the whole page, including the good hit before it. Column 34 is
    // the brace that closes the second hit.
    auto without_id = parse_search_page_json(R"({"results":[{"id":1},{"title":"x"}]})");
    ASSERT_FALSE(without_id);
    EXPECT_EQ(without_id.error().message(), "missing field `id` at line 1 column 34");
}

TEST(DiscogsRecords, SearchYearKeepsAnyJsonValueWithinTheBudget) {
    auto odd = parse_search_page_json(R"({"results":[{"id":1,"year":[-2, 1.5, {"a": true}]}]})");
    ASSERT_TRUE(odd) << odd.error().message();
    const auto& year = *odd->results[0].year;
    ASSERT_TRUE(year.is_array());
    // `is_number_integer` is true for unsigned numbers too, so the second check is what shows that
    // -2 was stored as signed.
    EXPECT_TRUE(year[0].is_number_integer() && !year[0].is_number_unsigned());
    EXPECT_EQ(year[0].get<std::int64_t>(), -2);
    EXPECT_TRUE(year[1].is_number_float());
    EXPECT_EQ(year[2]["a"], true);

    // page {1} results [2] hit {3} then the year's own arrays count against the budget.
    const std::string deep =
        R"({"results":[{"id":1,"year":)" + std::string(125, '[') + std::string(125, ']') + "}]}";
    // 3 + 125 = 128 levels, one too many. The budget applies because `year` is kept; the 5000
    // arrays under a release's unknown `extra` are skipped and pass.
    auto refused = parse_search_page_json(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().problem, "recursion limit exceeded");
    // One array fewer gives 3 + 124 = 127, the deepest that is accepted.
    const std::string fits =
        R"({"results":[{"id":1,"year":)" + std::string(124, '[') + std::string(124, ']') + "}]}";
    EXPECT_TRUE(parse_search_page_json(fits));
}

}  // namespace
}  // namespace sondrel
