#include "core/analysis/analyze.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "support/side_levels.hpp"

namespace sondrel {
namespace {

using test::listed_track;
using test::loaded_of;
using test::recording_of;
using test::release_of;

constexpr float kMusic = -20.0F;
constexpr float kFloor = -60.0F;

// Music of `secs` between a second of floor at each end, with a 2 s silence in the middle.
FileAnalysis side_of(double secs) {
    return recording_of({{1.0, kFloor},
                         {secs / 2 - 1, kMusic},
                         {2.0, kFloor},
                         {secs / 2 - 1, kMusic},
                         {1.0, kFloor}});
}

// A whole album whose side A's groove noise lies 17 dB above side B's: two 100 s tracks a side,
// 2 s apart, `a_run_out` after side A's tracks, then the flip's digital silence; analysed against
// four listed tracks of 100 s.
constexpr float kNoisyA = -45.0F;
constexpr float kQuietB = -62.0F;

std::expected<Analysis, AnalyzeError> noisy_a_quiet_b_album(
    std::initializer_list<test::LevelPiece> a_run_out) {
    std::vector<test::LevelPiece> pieces{
        {1.0, kNoisyA}, {100.0, kMusic}, {2.0, kNoisyA}, {100.0, kMusic}};
    pieces.insert(pieces.end(), a_run_out);
    pieces.insert(pieces.end(), {{20.0, -80.0F},  // the flip
                                 {1.0, kQuietB},
                                 {100.0, kMusic},
                                 {2.0, kQuietB},
                                 {100.0, kMusic},
                                 {10.0, kQuietB}});
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 100),
                                        listed_track("B1", 100), listed_track("B2", 100)});
    return analyze_recordings(loaded_of({recording_of(pieces)}), release, {});
}

std::string error_text(const std::expected<Analysis, AnalyzeError>& result) {
    return result ? std::string("no error") : result.error().message();
}

TEST(AnalyzeRecordings, RefusesReleasesAndFileCountsThatDoNotFit) {
    const Release four_sides = release_of({listed_track("A1", 100), listed_track("B1", 100),
                                           listed_track("C1", 100), listed_track("D1", 100)});
    const FileAnalysis side = side_of(100);
    EXPECT_EQ(error_text(analyze_recordings(loaded_of({side, side}), four_sides, {})),
              "got 2 files for a release with 4 sides: give one file per side, or one file for the "
              "whole album");
    EXPECT_EQ(error_text(analyze_recordings(loaded_of({}), four_sides, {})),
              "got 0 files for a release with 4 sides: give one file per side, or one file for the "
              "whole album");
    EXPECT_EQ(error_text(analyze_recordings(loaded_of({side, side}), release_of({}), {})),
              "the release has no tracks to split");
}

TEST(AnalyzeRecordings, DescribesASideWithLeadInCutsAndHiddenAudio) {
    const FileAnalysis recording = recording_of({{1.0, kFloor},
                                                 {3.0, -38.0F},  // lead-in groove noise
                                                 {100.0, kMusic},
                                                 {2.0, kFloor},
                                                 {98.0, kMusic},
                                                 {4.5, kFloor},
                                                 {2.5, kMusic},  // not on the listing
                                                 {1.0, kFloor}});
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 100)});
    auto result = analyze_recordings(loaded_of({recording}), release, AnalysisOptions{});
    ASSERT_TRUE(result) << result.error().message();
    const Analysis& analysis = *result;

    ASSERT_EQ(analysis.recordings.size(), 1u);
    EXPECT_EQ(analysis.recordings[0].path, "side1.wav");
    EXPECT_EQ(analysis.recordings[0].gaps, recording.gaps);
    EXPECT_EQ(analysis.recordings[0].format, recording.format);
    EXPECT_EQ(analysis.missing_sides, 0u);
    ASSERT_EQ(analysis.sides.size(), 1u);

    const SideAnalysis& side = analysis.sides[0];
    EXPECT_EQ(side.name, "A");
    EXPECT_EQ(side.disc, 1u);
    EXPECT_TRUE(side.lead_in);
    EXPECT_EQ(side.start_frame, 176400u);  // 4 s: past the groove noise
    EXPECT_EQ(side.end_frame, 8996400u);   // 204 s: where the gap before the extra audio starts
    EXPECT_EQ(side.start_secs, 4.0);
    EXPECT_EQ(side.end_secs, 204.0);
    EXPECT_EQ(side.listed_secs, 200.0);
    EXPECT_EQ(side.length_diff_secs, 7.0);  // trimmed 4 to 211 s
    EXPECT_FALSE(side.length_flagged);
    ASSERT_EQ(side.cuts.size(), 1u);
    EXPECT_NEAR(side.cuts[0].secs, 106.0, 1e-9);
    EXPECT_DOUBLE_EQ(side.cuts[0].confidence, 0.95);
    EXPECT_FALSE(side.cuts[0].flagged);

    ASSERT_EQ(side.tracks.size(), 2u);
    const TrackAnalysis& first = side.tracks[0];
    EXPECT_EQ(first.position, "A1");
    EXPECT_EQ(first.title, "Song A1");
    EXPECT_EQ(first.track, 0u);
    EXPECT_EQ(first.listed_secs, 100.0);
    EXPECT_EQ(first.start_frame, 176400u);
    EXPECT_EQ(first.end_frame, 4674600u);
    EXPECT_EQ(first.start_secs, 4.0);
    EXPECT_EQ(first.end_secs, 106.0);
    EXPECT_EQ(first.confidence, 0.95);
    EXPECT_TRUE(first.needs_review);  // its start was moved past lead-in
    const TrackAnalysis& second = side.tracks[1];
    EXPECT_EQ(second.track, 1u);
    EXPECT_EQ(second.start_frame, 4674600u);
    EXPECT_EQ(second.end_frame, 8996400u);
    EXPECT_FALSE(second.needs_review);

    ASSERT_TRUE(side.hidden_audio);
    EXPECT_EQ(*side.hidden_audio, (HiddenAudio{208.5, 211.0, 8996400, 9305100, false}));
    EXPECT_EQ(side.audible_hidden_audio(), side.hidden_audio);

    EXPECT_EQ(
        analysis.warnings,
        (std::vector<std::string>{"side A: start moved past lead-in groove noise to 0:04; check it",
                                  "side A: 1 track(s) need review",
                                  "side A: possible hidden or unlisted audio at 3:28\u20133:31"}));

    // Without trimming the side keeps the whole recording and its groove noise.
    AnalysisOptions untrimmed;
    untrimmed.trim = false;
    auto plain = analyze_recordings(loaded_of({recording}), release, untrimmed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->sides[0].start_frame, 0u);
    EXPECT_FALSE(plain->sides[0].lead_in);
}

TEST(AnalyzeRecordings, FlagsSidesMoreThanATenthOffTheirListedLength) {
    const Release release = release_of({listed_track("A1", 540), listed_track("A2", 540)});
    struct Case {
        double recorded_secs;
        std::vector<std::string> warnings;
    };
    for (const Case& c : {Case{1200.0,
                               {"side A: recorded length 20:00 differs from the listed 18:00 by "
                                "more than 10%"}},
                          Case{1170.0, {}}}) {
        SCOPED_TRACE(c.recorded_secs);
        auto result = analyze_recordings(loaded_of({side_of(c.recorded_secs)}), release, {});
        ASSERT_TRUE(result);
        const SideAnalysis& side = result->sides[0];
        EXPECT_EQ(side.length_diff_secs, c.recorded_secs - 1080.0);
        EXPECT_EQ(side.length_flagged, !c.warnings.empty());
        EXPECT_EQ(result->warnings, c.warnings);
    }
}

TEST(AnalyzeRecordings, WarnsThatASideWithoutDurationsNeedsChecking) {
    // Two long silences for two boundaries. Between tracks of clearly different levels the cuts
    // need no review, the side order does; with music of one level on either side a silence may
    // be a pause inside a track, and the cuts need review too.
    struct Case {
        const char* name;
        float middle_db;
        std::vector<std::string> warnings;
    };
    for (const Case& c : {
             Case{"tracks of different levels",
                  kMusic - 6.0F,
                  {"side A: Discogs lacks durations, so check the side order"}},
             Case{"tracks of one level",
                  kMusic,
                  {"side A: Discogs lacks durations, so check the side order",
                   "side A: 3 track(s) need review"}},
         }) {
        SCOPED_TRACE(c.name);
        const Release release =
            release_of({listed_track("A1", -1), listed_track("A2", -1), listed_track("A3", -1)});
        const FileAnalysis recording = recording_of({{1.0, kFloor},
                                                     {100.0, kMusic},
                                                     {2.0, kFloor},
                                                     {80.0, c.middle_db},
                                                     {2.0, kFloor},
                                                     {120.0, kMusic},
                                                     {1.0, kFloor}});
        auto result = analyze_recordings(loaded_of({recording}), release, {});
        ASSERT_TRUE(result);
        const SideAnalysis& side = result->sides[0];
        EXPECT_FALSE(side.listed_secs);
        EXPECT_FALSE(side.length_diff_secs);
        EXPECT_TRUE(side.length_flagged);
        ASSERT_EQ(side.cuts.size(), 2u);
        EXPECT_NEAR(side.cuts[0].secs, 103.0, 1e-9);
        EXPECT_NEAR(side.cuts[1].secs, 185.0, 1e-9);
        EXPECT_EQ(result->warnings, c.warnings);
    }
}

TEST(AnalyzeRecordings, GivesRecordingsToSidesByLengthWhenTheOrderIsClearlyWrong) {
    const Release release = release_of({listed_track("A1", 1090), listed_track("B1", 1190)});
    auto swapped = analyze_recordings(loaded_of({side_of(1200), side_of(1080)}), release, {});
    ASSERT_TRUE(swapped);
    ASSERT_EQ(swapped->sides.size(), 2u);
    EXPECT_EQ(swapped->sides[0].recording, 1u);
    EXPECT_EQ(swapped->sides[1].recording, 0u);
    EXPECT_EQ(swapped->sides[0].name, "A");

    // Two seconds better is not worth reordering.
    const Release close = release_of({listed_track("A1", 601), listed_track("B1", 600)});
    auto kept = analyze_recordings(loaded_of({side_of(600), side_of(602)}), close, {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sides[0].recording, 0u);
    EXPECT_EQ(kept->sides[1].recording, 1u);
}

TEST(AnalyzeRecordings, ReportsSidesAWholeAlbumRecordingDoesNotHold) {
    const Release release = release_of({listed_track("A1", 100), listed_track("B1", 100),
                                        listed_track("C1", 100), listed_track("D1", 100)});
    // One gap only: two sides, the other two missing.
    const FileAnalysis album = recording_of(
        {{1.0, kFloor}, {200.0, kMusic}, {5.0, kFloor}, {200.0, kMusic}, {1.0, kFloor}});
    auto result = analyze_recordings(loaded_of({album}), release, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->missing_sides, 2u);
    ASSERT_EQ(result->sides.size(), 2u);
    EXPECT_EQ(result->sides[0].recording, 0u);
    EXPECT_EQ(result->sides[1].recording, 0u);
    EXPECT_EQ(result->sides[0].disc, 1u);
    EXPECT_NEAR(result->sides[0].end_secs, 201.0, 0.02);
    EXPECT_NEAR(result->sides[1].start_secs, 206.0, 0.02);
    ASSERT_FALSE(result->warnings.empty());
    EXPECT_EQ(result->warnings[0],
              "found only 2 of 4 sides in the recording; the rest are missing");
}

TEST(AnalyzeRecordings, TrimsEachSideOfAWholeAlbumAndSeeksItsGapsAgainstItsOwnNoise) {
    // Side A's groove noise lies 17 dB above side B's, so against the album's floor it
    // passes for music: its 20 s run-out and the gap between its tracks would be kept, and the
    // recording would show no gap on side A, for a review to snap a cut to or place cuts at.
    auto result = noisy_a_quiet_b_album({{20.0, kNoisyA}});  // run-out groove
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->sides.size(), 2u);
    const SideAnalysis& a = result->sides[0];
    EXPECT_NEAR(a.start_secs, 1.0, 0.02);
    EXPECT_NEAR(a.end_secs, 203.0, 0.02);
    ASSERT_EQ(a.cuts.size(), 1u);
    EXPECT_NEAR(a.cuts[0].secs, 103.0, 0.02);
    EXPECT_FALSE(a.cuts[0].flagged);
    const SideAnalysis& b = result->sides[1];
    EXPECT_NEAR(b.start_secs, 244.0, 0.02);
    EXPECT_NEAR(b.end_secs, 446.0, 0.02);
    ASSERT_EQ(b.cuts.size(), 1u);
    EXPECT_NEAR(b.cuts[0].secs, 346.0, 0.02);
    EXPECT_FALSE(b.cuts[0].flagged);

    ASSERT_EQ(result->recordings.size(), 1u);
    const std::vector<Gap>& gaps = result->recordings[0].gaps;
    EXPECT_TRUE(std::ranges::is_sorted(gaps, {}, &Gap::start));
    for (const double between_tracks : {102.0, 345.0}) {
        SCOPED_TRACE(between_tracks);
        EXPECT_EQ(std::ranges::count_if(gaps,
                                        [&](const Gap& gap) {
                                            return gap.start < between_tracks &&
                                                   between_tracks < gap.end;
                                        }),
                  1);
    }
}

TEST(AnalyzeRecordings, TrimsTheRunOutOfAQuietSideBeforeTheRecordersSilence) {
    // Side A opens with a long quiet piece, so its median level lies only 11 dB above its groove
    // noise, and the recorder wrote digital silence into the flip's gap after it. That silence is
    // no groove noise: taken for side A's floor, it would leave the 16 s run-out standing well
    // above the threshold, kept as music.
    constexpr float kNoise = -55.0F;
    constexpr float kQuiet = -44.0F;
    constexpr float kRecordersSilence = -85.0F;
    const FileAnalysis album = recording_of({{1.0, kNoise},
                                             {100.0, kQuiet},
                                             {2.0, kNoise},
                                             {110.0, kMusic},
                                             {16.0, kNoise},  // run-out groove
                                             {40.0, kRecordersSilence},
                                             {1.0, kNoise},
                                             {100.0, kMusic},
                                             {2.0, kNoise},
                                             {100.0, kMusic},
                                             {10.0, kNoise}});
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 110),
                                        listed_track("B1", 100), listed_track("B2", 100)});
    auto result = analyze_recordings(loaded_of({album}), release, {});
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->sides.size(), 2u);
    const SideAnalysis& a = result->sides[0];
    EXPECT_NEAR(a.end_secs, 213.0, 0.02);
    ASSERT_EQ(a.cuts.size(), 1u);
    EXPECT_NEAR(a.cuts[0].secs, 103.0, 0.02);
    const SideAnalysis& b = result->sides[1];
    EXPECT_NEAR(b.start_secs, 270.0, 0.02);
    EXPECT_NEAR(b.end_secs, 472.0, 0.02);
}

TEST(AnalyzeRecordings, TrimsTheRunOutOfANoisySideAgainstItsOwnNoiseNotTheLastSidesRunOut) {
    // Side A's quiet run-out plays for 30 s before the recorder's silence of the flip, so side B's
    // range, from the middle of the flip's gap, opens with 9.5 s of it. That groove is side A's:
    // taken for side B's floor, 14 dB under side B's own noise, it would leave side B's lead-in
    // and run-out standing above it, kept as music.
    constexpr float kQuietA = -62.0F;
    constexpr float kNoisyB = -48.0F;
    constexpr float kRecordersSilence = -85.0F;
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 100),
                                        listed_track("B1", 100), listed_track("B2", 100)});
    const FileAnalysis album = recording_of({{1.0, kQuietA},
                                             {100.0, kMusic},
                                             {2.0, kQuietA},
                                             {100.0, kMusic},
                                             {30.0, kQuietA},  // run-out groove
                                             {8.0, kRecordersSilence},
                                             {3.0, kNoisyB},  // lead-in groove
                                             {100.0, kMusic},
                                             {2.0, kNoisyB},
                                             {100.0, kMusic},
                                             {14.0, kNoisyB}});
    auto result = analyze_recordings(loaded_of({album}), release, {});
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->sides.size(), 2u);
    EXPECT_NEAR(result->sides[0].end_secs, 203.0, 0.02);
    const SideAnalysis& b = result->sides[1];
    EXPECT_NEAR(b.start_secs, 244.0, 0.02);
    EXPECT_NEAR(b.end_secs, 446.0, 0.02);
    ASSERT_EQ(b.cuts.size(), 1u);
    EXPECT_NEAR(b.cuts[0].secs, 346.0, 0.02);
}

TEST(AnalyzeRecordings, FindsTheSidesOfAWholeAlbumWhoseRunOutOutlastsTheMusic) {
    // Side A's run-out groove was left playing for seven minutes and the recording paused for the
    // flip: groove noise fills more than half of the recording, so its median level is the noise's.
    constexpr float kNoiseA = -50.0F;
    const std::vector<float> b_noises{kNoiseA, -55.0F};
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 100),
                                        listed_track("B1", 100), listed_track("B2", 100)});
    for (const float b_noise : b_noises) {
        SCOPED_TRACE(b_noise);
        const FileAnalysis album = recording_of({{1.0, kNoiseA},
                                                 {100.0, kMusic},
                                                 {2.0, kNoiseA},
                                                 {100.0, kMusic},
                                                 {420.0, kNoiseA},  // run-out groove
                                                 {1.0, b_noise},
                                                 {100.0, kMusic},
                                                 {2.0, b_noise},
                                                 {100.0, kMusic},
                                                 {10.0, b_noise}});
        auto result = analyze_recordings(loaded_of({album}), release, {});
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->missing_sides, 0u);
        ASSERT_EQ(result->sides.size(), 2u);
        const SideAnalysis& a = result->sides[0];
        EXPECT_NEAR(a.start_secs, 1.0, 0.02);
        EXPECT_NEAR(a.end_secs, 203.0, 0.02);  // the run-out is trimmed off
        ASSERT_EQ(a.cuts.size(), 1u);
        EXPECT_NEAR(a.cuts[0].secs, 103.0, 0.02);
        EXPECT_FALSE(a.cuts[0].flagged);
        const SideAnalysis& b = result->sides[1];
        EXPECT_NEAR(b.start_secs, 624.0, 0.02);
        EXPECT_NEAR(b.end_secs, 826.0, 0.02);
        ASSERT_EQ(b.cuts.size(), 1u);
        EXPECT_NEAR(b.cuts[0].secs, 726.0, 0.02);
        EXPECT_FALSE(b.cuts[0].flagged);
    }
}

TEST(AnalyzeRecordings, ShowsSoundAfterTheListedTracks) {
    struct Case {
        const char* name;
        std::vector<test::LevelPiece> after;  // after the second track
        HiddenAudio hidden;
        std::string warning;
    };
    const std::vector<Case> cases{
        {"a hidden track 13 dB below the music becomes a track",
         {{10.0, kFloor}, {18.0, -33.0F}, {1.0, kFloor}},
         {213.0, 231.0, 8952300, 10187100, false},
         "side A: possible hidden or unlisted audio at 3:33\u20133:51"},
        // Quiet sound is shown a second past its end, within the side: it may fade on under the
        // groove noise.
        {"faint sound trimmed off the end is shown from the side's end",
         {{1.0, kFloor}, {20.0, -42.0F}, {1.0, kFloor}},
         {203.0, 225.0, 8952300, 9922500, true},
         "side A: left out quiet sound at 3:23\u20133:45, probably run-out groove"},
        {"a quiet swell under the silence threshold in the run-out is shown",
         {{10.0, kFloor}, {5.0, kFloor + 6.0F}, {10.0, kFloor}},
         {203.0, 219.0, 8952300, 9657900, true},
         "side A: left out quiet sound at 3:23\u20133:39, probably run-out groove"},
    };
    const Release release = release_of({listed_track("A1", 110), listed_track("A2", 110)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::LevelPiece> pieces{
            {1.0, kFloor}, {100.0, kMusic}, {2.0, kFloor}, {100.0, kMusic}};
        pieces.insert(pieces.end(), c.after.begin(), c.after.end());
        auto result = analyze_recordings(loaded_of({recording_of(pieces)}), release, {});
        ASSERT_TRUE(result) << result.error().message();
        const SideAnalysis& side = result->sides[0];
        ASSERT_TRUE(side.hidden_audio);
        EXPECT_EQ(*side.hidden_audio, c.hidden);
        EXPECT_EQ(side.audible_hidden_audio().has_value(), !c.hidden.quiet);
        EXPECT_EQ(result->warnings, std::vector<std::string>{c.warning});
    }
}

TEST(AnalyzeRecordings, JudgesSoundAfterASidesTracksAgainstItsOwnNoiseInAWholeAlbum) {
    // After side A's listed tracks, a stretch 9 dB over side A's groove noise: not clearly above
    // it, so quiet, run-out groove most likely. Against side B's groove noise, 17 dB quieter, it
    // would pass for a hidden track.
    auto result = noisy_a_quiet_b_album({{10.0, kNoisyA}, {18.0, kNoisyA + 9.0F}, {10.0, kNoisyA}});
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->sides.size(), 2u);
    const SideAnalysis& a = result->sides[0];
    EXPECT_NEAR(a.end_secs, 203.0, 0.02);
    ASSERT_TRUE(a.hidden_audio);
    EXPECT_TRUE(a.hidden_audio->quiet);
    EXPECT_FALSE(a.audible_hidden_audio());
    const std::string run_out =
        "side A: left out quiet sound at 3:23\u20133:52, probably run-out groove";
    EXPECT_NE(std::ranges::find(result->warnings, run_out), result->warnings.end());
}

// A quiet piece after a long gap may open under the groove noise's level, its first seconds only a
// tick now and then that the silence mask takes for clicks: the gap seems to end where its louder
// close begins. The warning names the stretch from where the listed tracks end, so that its opening
// is not left out of every track unnamed.
TEST(AnalyzeRecordings, NamesAQuietPieceAfterALongGapFromTheListedTracksEnd) {
    constexpr float kQuietFloor = -50.0F;
    std::vector<test::LevelPiece> pieces{{1.0, kQuietFloor},
                                         {100.0, kMusic},
                                         {2.0, kQuietFloor},
                                         {100.0, kMusic},
                                         {10.0, kQuietFloor}};
    for (int tick = 0; tick < 12; ++tick) {
        pieces.push_back({0.02, -30.0F});
        pieces.push_back({0.98, kQuietFloor});
    }
    // Its close, above the silence threshold and yet quiet: under the music by far.
    pieces.insert(pieces.end(), {{8.0, -39.0F}, {1.0, kQuietFloor}});
    const Release release = release_of({listed_track("A1", 110), listed_track("A2", 110)});
    auto result = analyze_recordings(loaded_of({recording_of(pieces)}), release, {});
    ASSERT_TRUE(result) << result.error().message();
    const SideAnalysis& side = result->sides[0];
    ASSERT_TRUE(side.hidden_audio);
    EXPECT_TRUE(side.hidden_audio->quiet);
    EXPECT_EQ(side.hidden_audio->start_secs, side.end_secs);
    EXPECT_EQ(result->warnings,
              std::vector<std::string>{
                  "side A: left out quiet sound at 3:23\u20133:54, probably run-out groove"});
}

// A side of two tracks listed 100 s each, with `after` following their music, analysed and
// checked for its last track ending with it at `end`; none when the analysis failed.
std::optional<SideAnalysis> side_ending_two_listed_tracks(
    const std::vector<test::LevelPiece>& after, double end) {
    std::vector<test::LevelPiece> pieces{
        {1.0, kFloor}, {100.0, kMusic}, {2.0, kFloor}, {90.0, kMusic}};
    pieces.insert(pieces.end(), after.begin(), after.end());
    const Release release = release_of({listed_track("A1", 100), listed_track("A2", 100)});
    auto result = analyze_recordings(loaded_of({recording_of(pieces)}), release, {});
    EXPECT_TRUE(result) << result.error().message();
    if (!result) return std::nullopt;
    const SideAnalysis& side = result->sides[0];
    EXPECT_NEAR(side.end_secs, end, 0.02);
    EXPECT_EQ(side.tracks.size(), 2u);
    if (side.tracks.size() == 2) {
        EXPECT_NEAR(side.tracks[1].end_secs, end, 0.02);
    }
    return side;
}

// The gap before hidden audio is found where the music's level falls, but a quiet last piece may
// run on into it a few dB above the groove noise: the last track keeps it.
TEST(AnalyzeRecordings, EndsTheListedTracksWhereTheirSoundEnds) {
    struct Case {
        const char* name;
        float tail;  // the last 10 s of the second track
        double end;  // of the side
    };
    const std::vector<Case> cases{
        {"a quiet tail 6 dB above the groove noise", kFloor + 6.0F, 203.0},
        {"no tail", kFloor, 193.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto side = side_ending_two_listed_tracks(
            {{10.0, c.tail}, {10.0, kFloor}, {18.0, -33.0F}, {1.0, kFloor}}, c.end);
        ASSERT_TRUE(side && side->hidden_audio);
        EXPECT_EQ(side->hidden_audio->side_end_frame, side->end_frame);
    }
}

// A fade-out may dip for seconds under the silence threshold before its quiet last notes: where
// the dip stays audibly above the run-out groove's noise the last track keeps it all, where it
// goes down to that noise the quiet sound after it is hidden audio to be shown.
TEST(AnalyzeRecordings, KeepsTheDipOfAFadeOutInTheLastTrack) {
    struct Case {
        const char* name;
        float dip;  // 5 s after the second track's music, before 6 s of quiet sound
        bool hidden;
        double end;  // of the side
    };
    const std::vector<Case> cases{
        {"a dip 8 dB above the groove noise", kFloor + 8.0F, false, 204.0},
        {"a gap down to the groove noise", kFloor, true, 193.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto side =
            side_ending_two_listed_tracks({{5.0, c.dip}, {6.0, -40.0F}, {20.0, kFloor}}, c.end);
        ASSERT_TRUE(side);
        EXPECT_EQ(side->hidden_audio.has_value(), c.hidden);
    }
}

// A quiet first piece 3 dB above the groove noise, under the silence threshold, between the
// digital silence before the side and a loud second piece: where the side without it falls far
// short of its listed length and with it makes that length up, the first track keeps it; else
// the start stays at the loud piece. Either way the first track asks for a look.
TEST(AnalyzeRecordings, KeepsAQuietFirstPieceTheListingCounts) {
    struct Case {
        const char* name;
        int first_listed_secs;
        double start;
        bool cut_in_gap;  // the cut lies in the gap between the pieces
    };
    const std::vector<Case> cases{
        {"listed as long as the quiet piece", 45, 2.0, true},
        {"listed far shorter than it", 5, 49.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Release release =
            release_of({listed_track("A1", c.first_listed_secs), listed_track("A2", 100)});
        const FileAnalysis recording = recording_of({{2.0, kFloor - 15.0F},
                                                     {4.0, kFloor},
                                                     {40.0, kFloor + 3.0F},
                                                     {3.0, kFloor},
                                                     {100.0, kMusic},
                                                     {1.0, kFloor}});
        auto result = analyze_recordings(loaded_of({recording}), release, {});
        ASSERT_TRUE(result) << result.error().message();
        const SideAnalysis& side = result->sides[0];
        EXPECT_NEAR(side.start_secs, c.start, 0.02);
        ASSERT_EQ(side.tracks.size(), 2u);
        EXPECT_TRUE(side.tracks[0].needs_review);
        if (c.cut_in_gap) {
            EXPECT_GE(side.tracks[1].start_secs, 46.0);
            EXPECT_LE(side.tracks[1].start_secs, 49.0);
        }
    }
}

// The close of a last piece: its music, a 4 s pause at the groove noise, and 6 s of faint notes
// 3.5 dB above that noise, under the silence threshold and too faint to be shown as sound left
// out, before the run-out. Where the side without them falls short of its listed length the last
// track keeps them, up to their end; where the listing counts no more than the loud music, the
// side ends there.
TEST(AnalyzeRecordings, KeepsAQuietCloseTheListingCounts) {
    struct Case {
        const char* name;
        int last_listed_secs;
        double end;
    };
    const std::vector<Case> cases{
        {"listed with the faint notes", 95, 193.0},
        {"listed as long as the loud music", 80, 183.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Release release =
            release_of({listed_track("A1", 100), listed_track("A2", c.last_listed_secs)});
        const FileAnalysis recording = recording_of({{1.0, kFloor},
                                                     {100.0, kMusic},
                                                     {2.0, kFloor},
                                                     {80.0, kMusic},
                                                     {4.0, kFloor},
                                                     {6.0, kFloor + 3.5F},
                                                     {20.0, kFloor}});
        auto result = analyze_recordings(loaded_of({recording}), release, {});
        ASSERT_TRUE(result) << result.error().message();
        const SideAnalysis& side = result->sides[0];
        EXPECT_NEAR(side.end_secs, c.end, 0.05);
        EXPECT_FALSE(side.hidden_audio.has_value());
    }
}

// A song ending "chord, a short stop, the final chord": its music at -14 dB, a 0.6 s stop, a final
// chord ringing out over 1.4 s, then 1 s of groove noise before a next track 8 or 13 dB quieter.
// The stop lies deeper for the loud music around it, yet the next track starts after the chord,
// and the cut goes there, sure.
TEST(AnalyzeRecordings, KeepsASongsFinalChordAfterAShortStopWithItsSong) {
    for (const float next_db : {-22.0F, -27.0F}) {
        SCOPED_TRACE(next_db);
        const FileAnalysis recording = recording_of({{1.0, kFloor},
                                                     {100.0, -14.0F},
                                                     {0.6, kFloor},
                                                     {0.4, -14.0F},
                                                     {0.4, -18.0F},
                                                     {0.3, -24.0F},
                                                     {0.3, -30.0F},
                                                     {1.0, kFloor},
                                                     {100.0, next_db},
                                                     {1.0, kFloor}});
        const Release release = release_of({listed_track("A1", 103), listed_track("A2", 100)});
        auto result = analyze_recordings(loaded_of({recording}), release, {});
        ASSERT_TRUE(result) << result.error().message();
        const SideAnalysis& side = result->sides[0];
        ASSERT_EQ(side.cuts.size(), 1u);
        EXPECT_NEAR(side.cuts[0].secs, 104.0, 0.015);
        EXPECT_FALSE(side.cuts[0].flagged);
    }
}

TEST(SideExtent, DividesAWholeAlbumAtTheMiddlesOfTheChosenGaps) {
    const FileAnalysis album = recording_of({{1.0, kFloor},
                                             {100.0, kMusic},
                                             {2.0, kFloor},
                                             {100.0, kMusic},
                                             {8.0, kFloor},
                                             {200.0, kMusic},
                                             {1.0, kFloor}});
    const std::vector<std::optional<double>> sides{200.0, 200.0};
    const std::vector<std::uint64_t> tracks{2, 1};
    const std::vector<SecsRange> ranges = side_extent(album, sides, tracks);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start_secs, 0.0);
    EXPECT_NEAR(ranges[0].end_secs, 207.0, 1e-9);
    EXPECT_NEAR(ranges[1].start_secs, 207.0, 1e-9);
    EXPECT_EQ(ranges[1].end_secs, album.envelope.duration_secs);

    // A silent recording is one side over its whole length.
    const FileAnalysis silent = recording_of({{30.0, kFloor}});
    EXPECT_EQ(side_extent(silent, sides, tracks),
              (std::vector<SecsRange>{{0.0, silent.envelope.duration_secs}}));
}

TEST(SideExtent, PartsTheSidesAtTheFlipWhereTheNeedleWasLifted) {
    // Side A's three tracks run into each other but for one gap; side B has a long pause. By the
    // track counts the pause would be the flip, but only the flip holds the needle lifted.
    const FileAnalysis album = recording_of({{1.0, kFloor},
                                             {100.0, kMusic},
                                             {2.0, kFloor},
                                             {100.0, kMusic},
                                             {4.0, kFloor},  // run-out groove
                                             {6.0, -100.0F},
                                             {2.0, kFloor},  // lead-in groove
                                             {100.0, kMusic},
                                             {20.0, kFloor},
                                             {100.0, kMusic},
                                             {1.0, kFloor}});
    const std::vector<std::optional<double>> sides{std::nullopt, std::nullopt};
    const std::vector<SecsRange> ranges =
        side_extent(album, sides, std::vector<std::uint64_t>{3, 2});
    // The flip's gap runs from the run-out groove to the lead-in groove: 203 s to 215 s.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NEAR(ranges[0].end_secs, 209.0, 0.05);
    EXPECT_NEAR(ranges[1].start_secs, 209.0, 0.05);
}

}  // namespace
}  // namespace sondrel
