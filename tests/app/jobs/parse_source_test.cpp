// What the release search form sends, read as a source to identify from.

#include <gtest/gtest.h>

#include "app/jobs/jobs.hpp"

namespace sondrel {
namespace {

TEST(ParseSource, RefusesWhatHoldsNothingToFindWithThePagesTexts) {
    struct Row {
        SourceDto source;
        std::string error;
    };
    // The first row holds a no-break space, so trimming has to cover more than ASCII blanks. The
    // barcode error quotes the trimmed text: " 123-456 7a " is shown as '123-456 7a'. Kinds are
    // matched by case, so "Release" is unknown although "release" is a source.
    const Row rows[] = {
        {{"search", " \t\u00a0 "}, "the search has nothing to search for"},
        {{"catno", "   "}, "the cat# has nothing to search for"},
        {{"release", "  "}, "enter a Discogs release ID or URL"},
        {{"barcode", " 123-456 7a "}, "'123-456 7a' is not a barcode: give its digits"},
        {{"barcode", ""}, "'' is not a barcode: give its digits"},
        {{"Release", "123"}, "unknown source 'Release'"},
        {{"", ""}, "unknown source ''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source.kind + " / " + row.source.text);
        auto parsed = parse_source(row.source);
        // Asserted because reading error() of a result that holds a value is undefined.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), row.error);
    }
}

TEST(ParseSource, TrimsTheTextAndKeepsAReleaseReferenceAsTyped) {
    auto release = parse_source({"release", "  https://www.discogs.com/release/123-x \n"});
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(std::get<IdentifySource::Release>(release->value).reference,
              "https://www.discogs.com/release/123-x");

    auto search = parse_source({"search", "  Artist - Title "});
    ASSERT_TRUE(search) << search.error();
    // Compared with what search_source makes of the trimmed text, so this pins the trimming and
    // the kind of source, not the form of the criteria.
    EXPECT_EQ(std::get<IdentifySource::Search>(search->value).criteria, *search_source("Artist - Title"));

    auto barcode = parse_source({"barcode", " 5 012345-678900 "});
    ASSERT_TRUE(barcode) << barcode.error();
    // Trimming touches the ends alone; the inner space and dash still reach barcode_source.
    EXPECT_EQ(std::get<IdentifySource::Search>(barcode->value).criteria,
              *barcode_source("5 012345-678900"));

    auto catno = parse_source({"catno", " SHVL 804 "});
    ASSERT_TRUE(catno) << catno.error();
    EXPECT_EQ(std::get<IdentifySource::Search>(catno->value).criteria, *catno_source("SHVL 804"));

    // A guess reads nothing of the text.
    auto guess = parse_source({"guess", "ignored"});
    ASSERT_TRUE(guess) << guess.error();
    EXPECT_TRUE(std::holds_alternative<IdentifySource::Guess>(guess->value));
}

}  // namespace
}  // namespace sondrel
