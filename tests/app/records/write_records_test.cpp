// The write screen's records and the summary lines of a finished write.

#include "app/records/write_records.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

// The bit depth sits between two bools, and C++ converts silently between the two kinds, so
// swapped arguments would still compile. `hidden` comes last with a default, so a row for an
// ordinary track can leave it out.
WrittenTrack written(std::string path, std::string position, std::string title, bool flagged,
                     std::uint16_t bits, bool dithered, bool hidden = false) {
    WrittenTrack track;
    track.path = std::move(path);
    track.position = std::move(position);
    track.title = std::move(title);
    track.flagged = flagged;
    track.output_bits = bits;
    track.dithered = dithered;
    track.hidden = hidden;
    return track;
}

// Pins the exact text for a gain: a sign in front even for a boost or zero, two decimals, and the
// measure in brackets. No gain gives no line, rather than a line about 0 dB.
TEST(WriteSummaryLines, NormalizedLineShowsSignTwoDecimalsAndTheMeasure) {
    struct Case {
        std::optional<double> gain;
        bool true_peak;
        std::optional<std::string> line;
    };
    // The sign has to match the rounded figure. -0.0 and -0.001 both come out as +0.00, not -0.00,
    // while -0.25 keeps its minus, and 12.345678 rounds up to +12.35. The bool switches both the
    // wording and the unit, dBFS or dBTP.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {1.5, false, "Normalized: +1.50 dB (album peak to -1 dBFS)"},
        {-0.25, true, "Normalized: -0.25 dB (album true peak to -1 dBTP)"},
        {0.0, false, "Normalized: +0.00 dB (album peak to -1 dBFS)"},
        {-0.0, true, "Normalized: +0.00 dB (album true peak to -1 dBTP)"},
        {-0.001, false, "Normalized: +0.00 dB (album peak to -1 dBFS)"},
        {12.345678, false, "Normalized: +12.35 dB (album peak to -1 dBFS)"},
    };
    for (const Case& c : cases) {
        // The row without a gain needs a number for the trace, and -999 can't be mistaken for one
        // of the gains in the table.
        SCOPED_TRACE(c.gain.value_or(-999));
        EXPECT_EQ(normalized_line(c.gain, c.true_peak), c.line);
    }
}

TEST(WriteSummaryLines, DitherCoverAndReviewLines) {
    EXPECT_EQ(dither_line({}), std::nullopt);
    // Two tracks at the same depth are named once.
    const std::uint16_t one[] = {16, 16};
    EXPECT_EQ(dither_line(one), "Applied TPDF dither at 16-bit");
    // Depths come out in ascending order with repeats dropped, whatever order the tracks had: 24,
    // 16, 24 reads as 16-bit and 24-bit.
    const std::uint16_t two[] = {24, 16, 24};
    EXPECT_EQ(dither_line(two), "Applied TPDF dither at 16-bit and 24-bit");

    // A reason for the missing image gives the "No cover art" line. With neither a reason nor a
    // cover there is nothing to say, so the result is null instead of an empty string.
    EXPECT_EQ(cover_line(std::string("the release lists no image"), false),
              "No cover art: the release lists no image");
    EXPECT_EQ(cover_line(std::nullopt, true), "Cover art embedded and saved");
    EXPECT_EQ(cover_line(std::nullopt, false), std::nullopt);
}

TEST(WriteSummary, BuiltFromTheReportAndWrittenInOrder) {
    WriteReport report;
    report.gain_db = 2.0;
    report.true_peak = false;
    // One and Two share a 16-bit dither, so the line names that depth once; the third track is
    // 24-bit but not dithered and must not add its depth. One and Untitled are flagged and end up
    // in need_review as position, space, title, which leaves a leading space when the position is
    // empty.
    report.tracks = {written("/out/A/01 One.flac", "A1", "One", true, 16, true),
                     written("/out/A/02 Two.flac", "A2", "Two", false, 16, true),
                     written("/out/A/03 Untitled.flac", "", "Untitled", true, 24, false, true)};
    // One saved cover and no reason passed to summary_from_report give the "embedded and saved"
    // line.
    report.covers = {"/out/A/folder.jpg"};
    WriteSummary summary = summary_from_report(report, std::nullopt);
    // The report and cover reason passed in hold none of these values, so they are filled in by
    // hand before the reply is written.
    summary.release_line = "X – Y · Discogs 1";
    summary.formats = {"FLAC 16-bit / 44.1 kHz stereo"};
    summary.warnings = {"side B: 1 cut to check"};
    summary.missing_sides = 1;
    summary.attribution = "Data provided by Discogs. https://www.discogs.com/release/1";
    // Comparing the whole string pins key order as well as values. The "normalized" piece uses the
    // R"x( delimiter because its text contains a bracket followed by a quote, which would end a
    // plain raw string early.
    EXPECT_EQ(
        write_summary_reply(summary),
        R"({"release_line":"X – Y · Discogs 1","tracks":[)"
        R"({"path":"/out/A/01 One.flac","position":"A1","title":"One","flagged":true,"hidden":false},)"
        R"({"path":"/out/A/02 Two.flac","position":"A2","title":"Two","flagged":false,"hidden":false},)"
        R"({"path":"/out/A/03 Untitled.flac","position":"","title":"Untitled","flagged":true,)"
        R"("hidden":true}],"covers":["/out/A/folder.jpg"],)"
        R"("formats":["FLAC 16-bit / 44.1 kHz stereo"],)"
        R"x("normalized":"Normalized: +2.00 dB (album peak to -1 dBFS)",)x"
        R"("dither":"Applied TPDF dither at 16-bit","cover":"Cover art embedded and saved",)"
        R"("warnings":["side B: 1 cut to check"],"need_review":["A1 One"," Untitled"],)"
        R"("missing_sides":1,)"
        R"("attribution":"Data provided by Discogs. https://www.discogs.com/release/1"})");
}

TEST(WriteSummary, WithoutGainDitherOrCover) {
    WriteReport report;
    // A 24-bit track written without dither: the depth alone must not produce a dither line.
    report.tracks = {written("/o/1.wav", "1", "T", false, 24, false)};
    const WriteSummary summary = summary_from_report(report, std::string("no image"));
    EXPECT_EQ(summary.normalized, std::nullopt);
    EXPECT_EQ(summary.dither, std::nullopt);
    EXPECT_EQ(summary.cover, "No cover art: no image");
    EXPECT_TRUE(summary.covers.empty());
    EXPECT_TRUE(summary.need_review.empty());
    const std::string reply = write_summary_reply(summary);
    // Absent lines stay in the reply as null and empty lists as [], so a reader of the reply finds
    // the same keys as after a full write.
    EXPECT_NE(reply.find(R"("covers":[],"formats":[],"normalized":null,"dither":null,)"
                         R"("cover":"No cover art: no image","warnings":[],"need_review":[],)"),
              std::string::npos)
        << reply;
}

TEST(WriteDefaults, WritesItsSevenFieldsInOrder) {
    // The initialiser is positional, so a field inserted into the struct shifts the values after
    // it.
    const WriteDefaults defaults{"/music/rips", "{title}.{ext}", 0, true, false, false, false};
    EXPECT_EQ(write_defaults_reply(defaults),
              R"({"out_dir":"/music/rips","template":"{title}.{ext}","tracks":0,"flac":true,)"
              R"("normalize":false,"true_peak":false,"to_24_bit":false})");
}

}  // namespace
}  // namespace sondrel
