/*
 * Covers the text fields a user can fill in to name a release: ids and links, free text, catalogue
 * numbers and barcodes. Parsing gives either an id or an error that carries the text back, while
 * the search helpers give criteria or nothing. The last test shows how a chosen id is resolved,
 * first among releases already fetched and then through the client.
 */
#include "core/identify/release_ref.hpp"

#include <gtest/gtest.h>

#include "support/fake_discogs.hpp"

namespace sondrel {
namespace {

using Kind = ReleaseRefError::Kind;

TEST(ReleaseRef, ReadsIdsAndLinks) {
    struct Row {
        std::string text;
        std::uint64_t id;
    };
    // Outer whitespace, including the no-break and ideographic spaces, and nested brackets are
    // peeled off before the id is read. In a link the digits after "release/" count and the rest
    // of the segment is ignored. A "release/" without digits doesn't end the search, so
    // "release/abc/release/77" gives 77. The last row is the largest 64-bit value.
    const std::vector<Row> rows = {
        {"12345", 12345},
        {" r12345 ", 12345},
        {"[12345]", 12345},
        {"[R12345]", 12345},
        {"+12345", 12345},
        {"\u00A0\t12345\u3000", 12345},
        {"[[12345]]", 12345},
        {"https://www.discogs.com/release/1234-Artist-Title", 1234},
        {"https://www.discogs.com/releases/1234?type=x", 1234},
        {"https://www.discogs.com/Artist-Title/release/1234#images", 1234},
        {"[https://www.discogs.com/release/1234-Artist-Title]", 1234},
        {"release/abc/release/77", 77},
        {"release/123", 123},
        {"RELEASE/9", 9},
        {"18446744073709551615", 18446744073709551615ULL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto id = parse_release_ref(row.text);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, row.id);
    }
}

TEST(ReleaseRef, RefusesMastersAndTextsWithoutAnId) {
    struct Row {
        std::string text;
        Kind kind;
        // The text as carried in the error: trimmed of outer spaces, but with its brackets kept,
        // as in "[M678]".
        std::string carried;
    };
    // Zero isn't an id, and one past the 64-bit maximum is refused instead of wrapping round to 0.
    // A master is reported as its own kind, but "m0" has no usable number and counts as NoId.
    const std::vector<Row> rows = {
        {"0", Kind::NoId, "0"},
        {" r0 ", Kind::NoId, "r0"},
        {"r", Kind::NoId, "r"},
        {"-5", Kind::NoId, "-5"},
        {"releases", Kind::NoId, "releases"},
        {"", Kind::NoId, ""},
        {"   ", Kind::NoId, ""},
        {"m0", Kind::NoId, "m0"},
        {"18446744073709551616", Kind::NoId, "18446744073709551616"},
        {"release/0", Kind::NoId, "release/0"},
        {"m678", Kind::Master, "m678"},
        {"[M678]", Kind::Master, "[M678]"},
        {" https://www.discogs.com/master/99-Title ", Kind::Master,
         "https://www.discogs.com/master/99-Title"},
        {".../master/5", Kind::Master, ".../master/5"},
        {"release/abc/master/5", Kind::Master, "release/abc/master/5"},
        {"masters", Kind::Master, "masters"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto id = parse_release_ref(row.text);
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error(), (ReleaseRefError{row.kind, row.carried}));
    }
}

TEST(ReleaseRef, ReadsLeadingDigitsAndStripsSpacesAndDashes) {
    EXPECT_EQ(leading_digits("1234-Artist"), "1234");
    EXPECT_EQ(leading_digits("x1"), "");
    EXPECT_EQ(strip_spaces_dashes(" 12 34-56 "), "123456");
    // A tab stays, which is why the barcode "\t123" is refused below.
    EXPECT_EQ(strip_spaces_dashes("a\tb"), "a\tb");
}

TEST(ReleaseRef, TurnsThePageFieldsIntoCriteria) {
    EXPECT_EQ(search_source("  Pink Floyd - The Wall "),
              (SearchCriteria{SearchKind::Text, "Pink Floyd - The Wall"}));
    EXPECT_EQ(search_source("   "), std::nullopt);
    EXPECT_EQ(catno_source(" SHVL 804 "), (SearchCriteria{SearchKind::CatNo, "SHVL 804"}));
    EXPECT_EQ(catno_source(""), std::nullopt);
    EXPECT_EQ(barcode_source("12 34-56"), (SearchCriteria{SearchKind::Barcode, "123456"}));
    // After spaces and dashes are stripped, at least one character must remain and all must be
    // ASCII digits: " - " ends up empty, and the Arabic-Indic digits don't count.
    for (std::string_view invalid : {"12 34a", "\t123", "123\n", "", " - ", "١٢٣"}) {
        SCOPED_TRACE(invalid);
        EXPECT_EQ(barcode_source(invalid), std::nullopt);
    }
}

TEST(ReleaseRef, PicksAFetchedReleaseWithoutAsking) {
    test::FakeDiscogs server;
    server.serve_release(8, test::release_json({.id = 8, .title = "Eight"}));
    ClientSettings settings;
    settings.base_url = server.base_url();
    settings.min_interval = std::chrono::nanoseconds(0);
    const DiscogsClient client(std::move(settings));
    // The server doesn't know release 7, so a pick of 7 can succeed only from the fetched list.
    // Release 8 is known only to the server, and 9 to neither.
    Release seven;
    seven.id = 7;
    seven.title = "Seven";
    const std::vector<Release> fetched = {seven};

    const auto picked = pick_candidate_release(fetched, client, 7);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, seven);
    // Must be checked before the pick of 8, which does send a request.
    EXPECT_EQ(server.request_count(), 0u);

    const auto other = pick_candidate_release(fetched, client, 8);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->title, "Eight");
    const auto gone = pick_candidate_release(fetched, client, 9);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(), "not found on Discogs: /releases/9");
}

}  // namespace
}  // namespace sondrel
