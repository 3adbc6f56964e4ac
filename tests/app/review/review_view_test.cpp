#include "app/review/review_view.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/review/waveform_bytes.hpp"
#include "app/state/template_tokens.hpp"
#include "core/review/review_fixture.hpp"
#include "support/quiet_stubs.hpp"

namespace sondrel {
namespace {

TEST(ConfidencePercent, RoundsTheSmallerConfidenceHalfAwayFromZeroAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double a, b;
        std::uint32_t percent;
    };
    // 0.874 is 87.4 percent and drops to 87, while 0.875 is 87.5 and goes up to 88; likewise
    // 0.0049 gives 0 and 0.005 gives 1. A NaN gives way to the other number, and two NaNs count as
    // 0. Negative values stop at 0, and 1e12 stops at the largest 32-bit value instead of
    // wrapping.
    const Row rows[] = {
        {0.9, 0.874, 87}, {0.875, 1.0, 88},
        {1.0, 1.0, 100},  {nan, 0.5, 50},
        {0.5, nan, 50},   {nan, nan, 0},
        {-0.2, 1.0, 0},   {0.0049, 1.0, 0},
        {0.005, 1.0, 1},  {1e12, 1e12, 4294967295u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " " << row.b);
        EXPECT_EQ(confidence_percent(row.a, row.b), row.percent);
    }
}

TEST(WaveformBytes, LaysOutCountPairsAndFlagsLittleEndian) {
    // These fractions are exact in binary, so the expected bytes involve no rounding. Two columns
    // take 22 bytes: 4 for the count, 8 for each pair of floats and 1 for each flag.
    const WaveColumn bars[] = {{-0.5f, 0.25f}, {-1.0f, 1.0f}};
    const std::uint8_t flags[] = {1, 2};
    const auto bytes = waveform_bytes(bars, flags);
    const std::vector<std::uint8_t> expected = {2, 0, 0,    0,                       // two columns
                                                0, 0, 0,    0xBF, 0, 0, 0x80, 0x3E,  // -0.5, 0.25
                                                0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3F,  // -1, 1
                                                1, 2};
    EXPECT_EQ(bytes, expected);
}

TEST(ValidateTemplate, NamesThePlaceholdersFoundInTheRawTextInTheTablesOrder) {
    struct Row {
        const char* text;
        std::vector<std::string> names;
    };
    // The first row lists its placeholders out of order on purpose: the text starts with title,
    // the result with artist. The second shows that albumartist is matched as a whole name and
    // does not also count as artist. Text without placeholders is valid and gives an empty list.
    const Row rows[] = {
        {"{title}/{track} {album} {artist}.{ext}", {"artist", "album", "track", "title", "ext"}},
        {"{albumartist}/{title}", {"albumartist", "title"}},
        {"{discprefix}{track}", {"discprefix", "track"}},
        {"plain", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto names = validate_template_text(row.text);
        // ASSERT leaves the test here on an error, before the next line would dereference a result
        // that holds no value.
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ(*names, row.names);
    }
    // The leading slash is refused even though both placeholders are good.
    EXPECT_EQ(validate_template_text("/{title}.{ext}").error(),
              "template must be a relative path inside the output folder");
    EXPECT_EQ(validate_template_text("{title").error(), "unclosed '{' in template");
}

}  // namespace

namespace review_view_test {

using test::analysis_of;
using test::recording_of;
using test::secs;
using test::SidePlan;

// The first view of a session over the review.
ReviewView view_of(Review review) {
    // The session takes the review over by move, so a test has to finish its edits before calling
    // view_of. The first callback reports success without doing anything and the second returns no
    // peaks.
    const ReviewSession session(
        std::move(review), 1, std::make_unique<test::SilentPlayer>(),
        [](const Review&) -> std::expected<void, std::string> { return {}; },
        [](std::size_t, std::uint64_t, std::uint64_t, std::size_t) {
            return std::optional<std::vector<PeakPair>>{};
        });
    return review_view(session, "continue");
}

// One row as "pos|title|start|length|listed|conf|mark|extra selected at_end", "-" for null.
std::string row_text(const TrackView& row) {
    // The parameter is generic because the optional fields need not share one value type.
    auto number = [](const auto& value) {
        return value ? fmt::format("{}", *value) : std::string("-");
    };
    // "extra " and "selected " carry their own trailing space and "at_end" does not, so a row that
    // is just selected ends in a space, and the expected strings must keep it.
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}{}{}", row.pos, row.title, number(row.start_frame),
                       number(row.length_frames), number(row.listed_secs), number(row.confidence),
                       row.mark, row.extra ? "extra " : "", row.selected ? "selected " : "",
                       row.at_end ? "at_end" : "");
}

std::vector<std::string> rows_of(const SideView& side) {
    std::vector<std::string> rows;
    for (const TrackView& row : side.tracks) rows.push_back(row_text(row));
    return rows;
}

// Side A lists three tracks (10 s each from 0 s) and side B one; each test edits the cuts.
Review two_sides() {
    // Side A runs from 0 to 30 s with cuts at 10 and 20 s, and side B from 40 to 90 s without
    // cuts. The expected frames follow at 44100 per second: side B starts at 40 s = 1764000 and is
    // 50 s = 2205000 long.
    return review_from_analysis(
        analysis_of({recording_of(secs(100))}, {SidePlan{"A", 0, 0, secs(30), {secs(10), secs(20)}},
                                                SidePlan{"B", 0, secs(40), secs(90), {}}}),
        test::default_options());
}

TEST(ReviewView, RowsBeyondTheListingAreExtraAndAFlagOutranksAnEdit) {
    Review review = two_sides();
    SideState& a = review.sides[0];
    // Four cuts for three listed tracks: c0 plain, c1 edited, c2 flagged, c3 edited.
    a.cuts = {{secs(10), 0.9, false, false},
              {secs(20), 0.8, false, true},
              {secs(25), 0.7, true, false},
              {secs(28), 0.6, false, true}};
    a.start_flagged = true;
    a.mapping_flagged = true;
    review.sides[1].mapping_flagged = true;
    review.selection = Selection::end();
    const ReviewView view = view_of(std::move(review));

    // A row runs from one edge to the next, so four cuts make five rows; A3 goes from 20 s to 25
    // s, 882000 plus 220500 frames. Its percentage is the lower of its two edges: 80 and 70 give
    // 70. Its mark also looks at both edges, and "!" beats "*": A3 has an edited cut before it and
    // a flagged one after it. A1 gets "!" from the flagged start, as its closing cut is plain.
    EXPECT_EQ(rows_of(view.sides[0]), (std::vector<std::string>{
                                          "A1|Track 1|0|441000|10|90|!|",
                                          "A2|Track 2|441000|441000|10|80|*|",
                                          "A3|Track 3|882000|220500|10|70|!|",
                                          "?|(extra)|1102500|132300|-|60|!|extra ",
                                          "?|(extra)|1234800|88200|-|60|*|extra selected at_end",
                                      }));
    // The count covers the flagged cut c2 alone. Edited cuts don't count as something to check,
    // and the flagged start has a note of its own.
    EXPECT_EQ(view.sides[0].notes, (std::vector<std::string>{"1 cut(s) to check", "check start",
                                                             "check side order (m)"}));
    // The other side has no selection; only its place among the recordings is to check.
    EXPECT_EQ(rows_of(view.sides[1]),
              (std::vector<std::string>{"B1|Track 1|1764000|2205000|50|100||"}));
    EXPECT_EQ(view.sides[1].notes, (std::vector<std::string>{"check side order (m)"}));
    EXPECT_EQ(view.selected, "end");
    // The end of a side is not a cut, so the index is 0 here and means nothing without `selected`.
    EXPECT_EQ(view.selected_index, 0U);
}

TEST(ReviewView, ListedTracksBeyondTheCutsHaveNoBoundaries) {
    Review review = two_sides();
    SideState& a = review.sides[0];
    // The cut count no longer fits the listing: one cut bounds two tracks, while five are listed.
    // The count and the listed tracks are raised together so that they agree.
    a.track_count = 5;
    a.cuts = {{secs(10), 0.9, false, true}};
    auto& listed = review.analysis.sides[0].tracks;
    for (int n = 4; n <= 5; ++n) {
        // Copying the last track carries over its listed length of 10 s, so just the position and
        // the title need replacing.
        listed.push_back(listed.back());
        listed.back().position = fmt::format("A{}", n);
        listed.back().title = fmt::format("Track {}", n);
    }
    review.selection = Selection::cut_at(0);
    const ReviewView view = view_of(std::move(review));

    // The last bounded row, A2, runs to the end of the side: from 10 s to 30 s is 882000 frames.
    // Tracks after it have null start, length and confidence, but keep their listed length.
    // Selecting cut 0 selects the row that starts at it, A2, not the row it ends.
    EXPECT_EQ(rows_of(view.sides[0]), (std::vector<std::string>{
                                          "A1|Track 1|0|441000|10|90|*|",
                                          "A2|Track 2|441000|882000|10|90|*|selected ",
                                          "A3|Track 3|-|-|10|-||",
                                          "A4|Track 4|-|-|10|-||",
                                          "A5|Track 5|-|-|10|-||",
                                      }));
    // Neither the edited cut nor the listed tracks without boundaries add a note.
    EXPECT_TRUE(view.sides[0].notes.empty());
    EXPECT_EQ(view.selected, "cut");
    EXPECT_EQ(view.selected_index, 0U);
}

}  // namespace review_view_test
}  // namespace sondrel
