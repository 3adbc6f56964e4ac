/*
 * Tests how an analysis and its release become numbered tracks and then export jobs. The builders
 * make a release from position strings and an analysis from sides, so each case sets just the
 * fields it is about. number_tracks is checked alone for numbers and totals, then plan_tracks with
 * a parsed template for paths, frame ranges, seeds and conversion.
 */
#include "core/export/export_plan.hpp"

#include <gtest/gtest.h>

#include "support/export_fixture.hpp"

namespace sondrel {
namespace export_plan_test {

namespace fs = std::filesystem;

Release release_of(std::vector<std::string> positions) {
    Release release;
    release.title = "Album";
    release.artist = "Artist";
    for (auto& position : positions) {
        Track track;
        // Must come before the move below, which may leave position empty; "A1" gives the title "T
        // A1".
        track.title = "T " + position;
        track.position = std::move(position);
        release.tracks.push_back(std::move(track));
    }
    return release;
}

Analysis analysis_of(std::vector<SideAnalysis> sides) {
    Analysis analysis;
    ReviewRecording recording;
    recording.path = "side.wav";
    recording.format.frames = 1'000'000;
    recording.format.sample_rate = 44100;
    recording.format.channels = 2;
    recording.format.bits = 16;
    analysis.recordings.push_back(recording);
    analysis.sides = std::move(sides);
    return analysis;
}

// A stretch of 100 frames, 300 to 400; the quiet flag decides whether it becomes a track.
HiddenAudio hidden(bool quiet) {
    HiddenAudio audio;
    audio.side_end_frame = 300;
    audio.end_frame = 400;
    audio.quiet = quiet;
    return audio;
}

std::vector<std::uint32_t> numbers_of(const std::vector<NumberedTrack>& planned,
                                      std::uint32_t TrackNumbers::*field) {
    std::vector<std::uint32_t> out;
    for (const auto& item : planned) out.push_back(item.numbers.*field);
    return out;
}

// Disc 1 totals 6: five release tracks plus the audible hidden one. Side A takes 1 to 3, its
// hidden track 4, and side B goes on with 5 and 6. Disc 2 restarts at 1, and its quiet stretch
// adds neither a number nor to the total of 2.
TEST(ExportPlan, NumbersHiddenTracksOnAndCountsThemInTheDiscTotal) {
    Release release = release_of({"A1", "A2", "A3", "B1", "B2", "C1", "D1"});
    SideAnalysis a = test::even_side("A", 0, 300, 3, 0);
    a.hidden_audio = hidden(false);
    SideAnalysis b = test::even_side("B", 0, 200, 2, 3);
    SideAnalysis c = test::even_side("C", 0, 100, 1, 5);
    c.disc = 2;
    c.hidden_audio = hidden(true);  // quiet: no track
    SideAnalysis d = test::even_side("D", 0, 100, 1, 6);
    d.disc = 2;

    auto planned = number_tracks(analysis_of({a, b, c, d}), release);
    ASSERT_EQ(planned.size(), 8u);
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::track),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 1, 2}));
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::track_total),
              (std::vector<std::uint32_t>{6, 6, 6, 6, 6, 6, 2, 2}));
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::disc),
              (std::vector<std::uint32_t>{1, 1, 1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::disc_total),
              (std::vector<std::uint32_t>{2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(planned[3].track, std::nullopt);
}

TEST(ExportPlan, TracksOutsideTheLayoutCountOnFromTheirSide) {
    // Index 5 is not on the release: it follows its side's previous number, or starts at 1.
    Release release = release_of({"A1", "A2", "B1"});
    SideAnalysis a = test::even_side("A", 0, 200, 2, 0);
    // Release indexes run from 0 to 2, so 7 matches nothing and the track takes 2, one after its
    // neighbour. The total stays 3, the release's own count, although only two tracks are planned
    // on disc 1.
    a.tracks[1].track = 7;
    SideAnalysis b = test::even_side("B", 0, 100, 1, 7);
    b.disc = 3;  // no such disc: each track is its own total
    auto planned = number_tracks(analysis_of({a, b}), release);
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::track), (std::vector<std::uint32_t>{1, 2, 1}));
    EXPECT_EQ(numbers_of(planned, &TrackNumbers::track_total),
              (std::vector<std::uint32_t>{3, 3, 1}));
}

TEST(ExportPlan, PlansPathsTemporariesAndWhatTheReportKeeps) {
    Release release = release_of({"A1", "A2"});
    SideAnalysis a = test::even_side("A", 0, 300, 2, 0);
    a.tracks[1].needs_review = true;
    a.hidden_audio = hidden(false);
    auto parsed = Template::parse("{album}/{track} {title}.{ext}");
    ASSERT_TRUE(parsed.has_value());
    ExportSettings settings{"out", *parsed, std::nullopt, false, true, false, true, false, {}};

    auto jobs = plan_tracks(analysis_of({a}), release, settings, 2.0);
    ASSERT_TRUE(jobs.has_value());
    ASSERT_EQ(jobs->size(), 3u);
    const TrackJob& first = (*jobs)[0];
    EXPECT_EQ(first.written.path, fs::path("out/Album/01 T A1.wav"));
    EXPECT_EQ(first.temp_path, fs::path("out/Album/.01 T A1.wav.part.wav"));
    EXPECT_EQ(first.seed, 1u);
    // The factor is the gain of 2.0 times 256, the step from 16-bit to 24-bit samples: 512.
    EXPECT_EQ(first.conversion, (SampleConversion{ConversionKind::ToInteger, 24, 512.0}));
    EXPECT_TRUE((*jobs)[1].written.flagged);

    // The hidden audio follows its side's two tracks, hence number and seed 3. It has no release
    // entry to take a title from, so both the title and the file name fall back to "Untitled".
    const TrackJob& extra = (*jobs)[2];
    WrittenTrack expected;
    expected.path = "out/Album/03 Untitled.wav";
    expected.title = "Untitled";
    expected.frames = 100;
    expected.disc = 1;
    expected.track = 3;
    expected.output_bits = 24;
    expected.dithered = true;
    expected.hidden = true;
    EXPECT_EQ(extra.written, expected);
    EXPECT_EQ(extra.start_frame, 300u);
    EXPECT_EQ(extra.end_frame, 400u);
    EXPECT_EQ(extra.seed, 3u);
}

TEST(ExportPlan, PathKeysIgnoreLetterCaseBeyondAscii) {
    EXPECT_EQ(path_key("Ärger/ÉTÉ.flac"), path_key("ärger/été.flac"));
    EXPECT_NE(path_key("a/b.flac"), path_key("a/c.flac"));
}

}  // namespace export_plan_test
}  // namespace sondrel
