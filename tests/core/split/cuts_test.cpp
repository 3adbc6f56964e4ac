#include "core/split/cuts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace sondrel {
namespace {

using Durations = std::vector<std::optional<double>>;

// A gap of `length_secs` centred on `middle_secs`.
Gap gap_at(double middle_secs, double length_secs = 2.0, float depth = 25.0F) {
    return {middle_secs - length_secs / 2.0, middle_secs + length_secs / 2.0, depth};
}

std::vector<double> positions(const CutPlacement& placement) {
    std::vector<double> secs;
    for (const PlacedCut& cut : placement.cuts) secs.push_back(cut.secs);
    return secs;
}

TEST(CutPoint, SitsLeadBeforeGapEndButNotBeforeItsStart) {
    const Gap gap{10.0, 12.0, 10.0F};
    EXPECT_EQ(cut_point(gap, 0.0), 12.0);
    EXPECT_EQ(cut_point(gap, 0.5), 11.5);
    EXPECT_EQ(cut_point(gap, 5.0), 10.0);
    EXPECT_EQ(depth_factor(gap), 0.5);
    EXPECT_EQ(gap_strength(gap), 1.0);
    EXPECT_EQ(depth_factor(Gap{0, 1, 45.0F}), 1.0);
    EXPECT_EQ(depth_factor(Gap{0, 1, -3.0F}), 0.0);

    // The next track first heard 1.5 s before the gap's end: the cut goes there, the gap's
    // strength stays.
    const Gap heard_early{10.0, 12.0, 10.0F, false, 1.5};
    EXPECT_EQ(cut_point(heard_early, 0.0), 10.5);
    EXPECT_EQ(cut_point(heard_early, 1.0), 10.0);
    EXPECT_EQ(gap_strength(heard_early), 1.0);
}

TEST(GapsWithin, KeepsOnlyGapsStrictlyInside) {
    const std::vector<Gap> gaps{{0.0, 1.0, 20}, {1.0, 2.0, 20}, {5.0, 6.0, 20}, {9.0, 10.0, 20}};
    EXPECT_EQ(gaps_within(gaps, 0.0, 10.0), (std::vector<Gap>{{1.0, 2.0, 20}, {5.0, 6.0, 20}}));
}

TEST(BestGapNear, PrefersDepthThenNearnessThenLaterGap) {
    // Deeper beats nearer.
    auto deep =
        best_gap_near(100.0, 10.0, 0.0, 1000.0,
                      std::vector<Gap>{gap_at(100.0, 2.0, 10.0F), gap_at(108.0, 2.0, 20.0F)}, 0.0);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->secs, 109.0);
    EXPECT_DOUBLE_EQ(deep->confidence, 1.0 - 0.5 * 8.0 / 10.0);

    // Equal depth: nearer wins, whatever the order.
    auto near = best_gap_near(100.0, 10.0, 0.0, 1000.0,
                              std::vector<Gap>{gap_at(96.0), gap_at(102.0), gap_at(105.0)}, 0.0);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->secs, 103.0);

    // Full tie: the later candidate.
    auto later =
        best_gap_near(100.0, 10.0, 0.0, 1000.0, std::vector<Gap>{gap_at(97.0), gap_at(103.0)}, 0.0);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->secs, 104.0);

    // The window edge qualifies; the cut point must lie strictly inside (lo, hi).
    auto edge = best_gap_near(100.0, 10.0, 0.0, 1000.0, std::vector<Gap>{gap_at(110.0)}, 0.0);
    ASSERT_TRUE(edge);
    EXPECT_DOUBLE_EQ(edge->confidence, 0.5);
    EXPECT_FALSE(best_gap_near(100.0, 10.0, 0.0, 1000.0, std::vector<Gap>{gap_at(110.5)}, 0.0));
    EXPECT_FALSE(best_gap_near(100.0, 10.0, 101.0, 1000.0, std::vector<Gap>{gap_at(100.0)}, 0.0));
    EXPECT_FALSE(best_gap_near(100.0, 10.0, 0.0, 101.0, std::vector<Gap>{gap_at(100.0)}, 0.0));
}

TEST(BestGapNear, LongerGapBeatsASlightlyDeeperDip) {
    struct Case {
        Gap dip;
        Gap gap;
    };
    for (const Case& c : {Case{{99.75, 100.25, 29.8F}, {101.5, 106.5, 22.7F}},
                          Case{{99.6, 100.4, 21.7F}, {102.0, 106.65, 17.4F}}}) {
        SCOPED_TRACE(c.dip.depth);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, std::vector<Gap>{c.dip, c.gap}, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, c.gap.end);
    }
}

// Music at -20 dBFS, applause at -38 dBFS on a live record.
constexpr float kMusicDb = -20.0F;
constexpr float kApplauseDb = -38.0F;

// A silence of `depth` from `start` to `end` with the sound heard before and after it.
Gap silence(double start, double end, float depth, float before_db, float after_db) {
    Gap gap{start, end, depth};
    gap.before_db = before_db;
    gap.after_db = after_db;
    return gap;
}

// `gap` with the next track maybe opening inside it before its end.
Gap ending_uncertain(Gap gap) {
    gap.end_uncertain = true;
    return gap;
}

// `gap` whose cut lies inside a fade-in whose start was not found.
Gap inside_fade_in(Gap gap) {
    gap.in_fade_in = true;
    return gap;
}

// `gap` whose cut rests on one faint note heard long before the rest of the next track.
Gap at_lone_note(Gap gap) {
    gap.lone_note = true;
    return gap;
}

// A silence with its own noise at `noise_db`, `above_floor_db` over the side's groove noise, and
// the stereo widths of the sound around it when measured.
Gap over_noise(double start, double end, float depth, float before_db, float after_db,
               float noise_db, float above_floor_db, std::optional<float> before_width_db = {},
               std::optional<float> after_width_db = {}) {
    Gap gap = silence(start, end, depth, before_db, after_db);
    gap.noise_db = noise_db;
    gap.above_floor_db = above_floor_db;
    gap.before_width_db = before_width_db;
    gap.after_width_db = after_width_db;
    return gap;
}

TEST(BestGapNear, SilencesAroundApplauseAreOnePause) {
    // The silences before and after applause between two tracks are rivals of nearly the same
    // quality, and one alone may barely stand out of the applause; but a cut at either parts the
    // same tracks. Music between them, or a stretch too long for one pause, keeps the doubt.
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool doubtful;
        std::size_t chosen = 0;
    };
    for (const Case& c : {
             Case{"rivals around applause",
                  {silence(96.0, 98.0, 14.0F, kMusicDb, kApplauseDb),
                   silence(102.0, 103.0, 15.0F, kApplauseDb, kMusicDb)},
                  false},
             Case{"rivals around music",
                  {silence(96.0, 98.0, 14.0F, kMusicDb, -21.0F),
                   silence(102.0, 103.0, 15.0F, -21.0F, kMusicDb)},
                  true},
             Case{"rivals around a stretch too long for a pause",
                  {silence(96.0, 98.0, 14.0F, kMusicDb, kApplauseDb),
                   silence(108.5, 109.5, 15.0F, kApplauseDb, kMusicDb)},
                  true},
             Case{"a weak silence before applause",
                  {silence(99.4, 100.0, 12.0F, kMusicDb, kApplauseDb),
                   silence(104.0, 104.5, 12.0F, kApplauseDb, kMusicDb)},
                  false},
             Case{"a weak silence alone",
                  {silence(99.4, 100.0, 12.0F, kMusicDb, kApplauseDb)},
                  true},
             Case{"a much longer silence on the other side of applause",
                  {silence(95.0, 99.0, 12.0F, kMusicDb, kApplauseDb),
                   silence(101.5, 102.5, 22.0F, kApplauseDb, kMusicDb)},
                  false,
                  1},
             Case{"a much longer silence on the other side of music",
                  {silence(95.0, 99.0, 12.0F, kMusicDb, -21.0F),
                   silence(101.5, 102.5, 22.0F, -21.0F, kMusicDb)},
                  true,
                  1},
             // Each silence alone is weaker than a dip inside the next track; the whole pause of
             // 6 s is far stronger, and the silence nearer the expected time takes the cut.
             Case{"a dip inside the next track beside the whole pause",
                  {silence(96.0, 97.0, 12.0F, kMusicDb, kApplauseDb),
                   silence(101.0, 102.0, 12.0F, kApplauseDb, kMusicDb),
                   silence(106.0, 106.8, 14.0F, kMusicDb, kMusicDb)},
                  false,
                  1},
         }) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, c.gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, c.gaps[c.chosen].end);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, OnALiveSideAPauseInsideATrackYieldsToTheApplause) {
    // On a live record the tracks are parted by applause. A pause of the next piece just after
    // the applause, between music on both sides, may stand out more than the applause's silences;
    // it takes the cut only where no pause between tracks lies near the listing's time.
    const Gap before_applause = silence(96.0, 98.0, 10.0F, kMusicDb, kApplauseDb);
    const Gap after_applause = silence(102.0, 104.0, 10.0F, kApplauseDb, kMusicDb);
    const Gap inside_next = silence(107.0, 108.2, 19.6F, kMusicDb, -21.0F);
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        std::optional<float> applause_db;
        double secs;
    };
    for (const Case& c : {
             Case{"on a live side",
                  {before_applause, after_applause, inside_next},
                  kApplauseDb,
                  104.0},
             Case{"on a side without applause",
                  {before_applause, after_applause, inside_next},
                  std::nullopt,
                  108.2},
             Case{"with no applause near", {inside_next}, kApplauseDb, 108.2},
         }) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, c.gaps, 0.0, c.applause_db);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, c.secs);
    }
}

TEST(BestGapNear, AFaintSilenceIsDoubtfulBesideOneDownToTheGrooveNoise) {
    // The next track opens quietly, at the level of the last one's end, and pauses 2.4 s in: that
    // pause keeps faint sound 2.6 dB over the groove noise and stands out 3 dB more than the
    // short silence between the tracks, which goes down to the groove noise. Listed between them,
    // the pause takes the cut, as a guess. Where the earlier silence keeps faint sound too, it is
    // no likelier. Listed clearly nearer the silence between the tracks, that one takes it.
    struct Case {
        const char* name;
        float first_above_floor_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"the earlier silence down to the groove noise", 1.5F, true},
                          Case{"both silences faint", 2.6F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            over_noise(83.21, 84.04, 19.5F, -27.3F, -34.2F, -51.0F, c.first_above_floor_db),
            over_noise(86.46, 88.56, 18.5F, -34.2F, -30.0F, -49.8F, 2.6F)};
        auto chosen = best_gap_near(85.0, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 88.56);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
        EXPECT_EQ(chosen->doubts.has(Doubt::quieter_silence_beside), c.doubtful);
        // Listed clearly nearer the silence between the tracks, which goes as low, it takes the
        // cut.
        chosen = best_gap_near(82.78, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 84.04);
    }
}

TEST(BestGapNear, ALongSilenceEndingNearTheExpectedTimeTakesTheCut) {
    // A track ending in a minute of silence: the silence ends where the listing puts the next
    // track, though its middle lies far outside the window. A dip inside the next track's opening
    // must not win alone. Only a silence much longer than the window is judged by its end.
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        double secs;
        bool doubtful;
    };
    for (const Case& c : {
             Case{"a long silence beside a deep dip between the next track's first beats",
                  {silence(30.0, 99.8, 24.0F, kMusicDb, kMusicDb),
                   silence(100.0, 101.3, 31.0F, kMusicDb, kMusicDb)},
                  99.8,
                  true},
             Case{"a long silence, a quiet swell and a dip after it",
                  {silence(27.0, 100.2, 11.4F, kMusicDb, kApplauseDb),
                   silence(103.7, 106.1, 19.4F, kApplauseDb, kMusicDb)},
                  100.2,
                  false},
             Case{"a silence shorter than two windows is judged by its middle",
                  {silence(80.0, 99.0, 24.0F, kMusicDb, kMusicDb),
                   silence(104.0, 105.0, 20.0F, kMusicDb, kMusicDb)},
                  105.0,
                  false},
             Case{"a long silence starting near the expected time ends far from it",
                  {silence(98.0, 99.0, 20.0F, kMusicDb, kMusicDb),
                   silence(101.0, 170.0, 24.0F, kMusicDb, kMusicDb)},
                  99.0,
                  false},
         }) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, c.gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, c.secs);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, OnALiveSideApplauseAsQuietAsTheFadingMusicIsOnePause) {
    // The music fades out before the applause and in after it, as quiet as the applause: the
    // stretch between the silences is no quieter than the music beside it. On a side whose other
    // boundaries have applause at that level it is applause too; elsewhere, or louder than the
    // side's applause, it may be music, and the two silences stay rivals.
    const std::vector<Gap> gaps{silence(96.0, 98.0, 14.0F, -36.0F, kApplauseDb),
                                silence(102.0, 103.0, 15.0F, kApplauseDb, -39.0F)};
    const std::vector<Gap> louder{silence(96.0, 98.0, 14.0F, -36.0F, -33.0F),
                                  silence(102.0, 103.0, 15.0F, -33.0F, -39.0F)};
    struct Case {
        const char* name;
        const std::vector<Gap>& gaps;
        std::optional<float> applause_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"on a live side", gaps, kApplauseDb, false},
                          Case{"on another side", gaps, std::nullopt, true},
                          Case{"louder than the side's applause", louder, kApplauseDb, true}}) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, c.gaps, 0.0, c.applause_db);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 98.0);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, ASilenceBoundingOnePauseIsAsSureAsThePauseIsDeep) {
    // A shallow silence where the applause starts and a deeper one where it ends: the cut at the
    // first is as sure as the whole pause stands out. With music between the two silences each
    // stands out only by its own depth.
    struct Case {
        const char* name;
        float between_db;
        double depth;
    };
    for (const Case& c :
         {Case{"applause between", kApplauseDb, 12.0}, Case{"music between", -21.0F, 7.0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(96.0, 100.0, 7.0F, kMusicDb, c.between_db),
                                    silence(104.0, 104.5, 12.0F, c.between_db, kMusicDb)};
        auto chosen = best_gap_near(98.0, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 100.0);
        EXPECT_NEAR(chosen->confidence * (chosen->doubtful() ? 4.0 : 1.0), c.depth / 20.0, 1e-6);
    }
}

TEST(BestGapNear, DoubtsTheFarSilenceOfAPauseThatMayHoldTheNextTracksOpening) {
    // A short deep silence before loud music and, 2 s earlier, a longer shallow one after a quiet
    // fade-out: one pause by the quiet stretch between them. The deep silence wins by its quality.
    // Where that stretch is as loud as the fade-out, it may be the next track's quiet opening, and
    // where the listing puts the boundary clearly nearer the first silence, that one may be the
    // boundary: the cut is a guess. Applause-quiet sound between, the listing at the deep
    // silence, or a first silence too weak to part two tracks by itself (a dip in the applause
    // after the music, 0.6 s at 10 dB) keeps it sure.
    struct Case {
        const char* name;
        float between_db;
        double expected;
        double first_start;
        float first_depth;
        bool doubtful;
    };
    for (const Case& c :
         {Case{"an opening between, listed at the first silence", -40.0F, 96.0, 95.0, 14.0F, true},
          Case{"an opening between, listed between them", -40.0F, 98.5, 95.0, 14.0F, false},
          Case{"an opening between, listed at the second", -40.0F, 100.5, 95.0, 14.0F, false},
          Case{"quiet sound between, listed at the first", -50.0F, 96.0, 95.0, 14.0F, false},
          Case{"a weak dip first, listed at it", -40.0F, 97.7, 97.4, 10.0F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            silence(c.first_start, 98.0, c.first_depth, -38.0F, c.between_db),
            silence(100.0, 101.0, 26.0F, c.between_db, kMusicDb)};
        auto chosen = best_gap_near(c.expected, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 101.0);
        EXPECT_EQ(chosen->doubts.has(Doubt::other_side_of_pause), c.doubtful);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(PlaceCuts, DoubtsEitherSilenceAroundAPhraseTheListingDoesNotChooseBetween) {
    // A track stops for 2.5 s of silence, plays a closing phrase of 4 s and ends; after a gap the
    // next track opens. The stretch between the two silences lies below the music before it, so
    // they pass for one pause, and the deeper first silence wins. But the phrase is as loud as the
    // music on one side: one of the silences lies inside a track. Where the listing puts the
    // boundary between them, the cut is a guess. Listed clearly at the first silence, quiet noise
    // between them, or a second silence shorter than the first (a dip inside the next track's
    // opening) leaves it sure.
    struct Case {
        const char* name;
        double listed_first;
        float between_db;
        double second_length;
        bool doubtful;
    };
    for (const Case& c : {Case{"a phrase, listed between the silences", 124.5, -31.0F, 2.5, true},
                          Case{"a phrase, listed at the first silence", 121.0, -31.0F, 2.5, false},
                          Case{"quiet noise between", 124.5, -45.0F, 2.5, false},
                          Case{"a shorter second silence", 124.5, -31.0F, 1.5, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            silence(120.0, 122.5, 21.0F, -22.0F, c.between_db),
            silence(126.5, 126.5 + c.second_length, 20.0F, c.between_db, -26.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 250.0, gaps, Durations{c.listed_first, 250.0 - c.listed_first}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 122.5);
        EXPECT_EQ(placement.cuts[0].doubts.has(Doubt::phrase_in_pause), c.doubtful);
        EXPECT_EQ(placement.cuts[0].flagged, c.doubtful);
    }
    // A side whose quiet closing phrases passed for its applause: the phrase is no applause.
    const std::vector<Gap> gaps{silence(120.0, 122.5, 21.0F, -22.0F, -31.0F),
                                silence(126.5, 129.0, 20.0F, -31.0F, -26.0F)};
    auto chosen = best_gap_near(124.5, 10.0, 0.0, 1000.0, gaps, 0.0, -31.0F);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->secs, 122.5);
    EXPECT_TRUE(chosen->doubts.has(Doubt::phrase_in_pause));
}

// A song ends "chord, a short stop, the final chord": music at -14 dB, a 0.6 s stop, a final
// chord, and the real gap down to the groove noise before a next track 9 dB under the chord. The
// stop looks deeper only for the loud music before it; the listing lies between the two. The
// silence after the chord ends the song, sure. A next track as loud as the chord, a stretch too
// long for a chord, a stop too long for one, a later silence keeping faint sound or shorter than
// the stop leave the cut at the stop.
TEST(PlaceCuts, KeepsASongsFinalChordAfterAShortStopWithItsSong) {
    struct Case {
        const char* name;
        double stop_length;
        double chord_secs;
        double later_length;
        float later_above_floor_db;
        float next_db;
        double cut;
    };
    for (const Case& c : {
             Case{"the next track 9 dB quieter", 0.6, 1.4, 1.0, 0.6F, -29.0F, 123.0},
             Case{"a 0.9 s stop, the next track 6 dB quieter", 0.9, 1.4, 1.0, 0.6F, -26.0F, 123.3},
             Case{"the next track as loud as the chord", 0.6, 1.4, 1.0, 0.6F, -21.0F, 120.6},
             Case{"a stretch too long for a chord", 0.6, 3.0, 1.0, 0.6F, -29.0F, 120.6},
             Case{"a stop too long for one", 1.2, 1.4, 1.5, 0.6F, -29.0F, 121.2},
             Case{"faint sound in the later silence", 0.6, 1.4, 1.0, 3.0F, -29.0F, 120.6},
             Case{"a later silence shorter than the stop", 0.8, 1.4, 0.6, 0.6F, -29.0F, 120.8},
         }) {
        SCOPED_TRACE(c.name);
        const double stop_end = 120.0 + c.stop_length;
        const double later_start = stop_end + c.chord_secs;
        Gap stop = silence(120.0, stop_end, 35.0F, -14.0F, -20.0F);
        Gap later = silence(later_start, later_start + c.later_length, 23.0F, -20.0F, c.next_db);
        stop.above_floor_db = 0.1F;
        later.above_floor_db = c.later_above_floor_db;
        const CutPlacement placement =
            place_cuts(0.0, 250.0, std::vector<Gap>{stop, later}, Durations{122.0, 128.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.cut);
        if (c.cut > later_start) {
            EXPECT_FALSE(placement.cuts[0].flagged);
            EXPECT_TRUE(placement.cuts[0].doubts.empty());
        }
    }
}

TEST(PlaceCuts, CutsAtTheSilenceAPhraseLeavesWhereTheListingOrItsLengthTellsIt) {
    // A track stops for 2 s, plays a closing phrase of 3.7 s and ends; the real gap follows. The
    // first silence looks deeper only for the loud music before it: both go down to the same
    // groove noise. The listing holding the second silence clearly nearer, or the second lasting
    // much longer where the listing lies between them, puts the cut there, sure. A second silence
    // noisier than the first, a phrase as long as the first between the listing's two silences,
    // or a better gap beside them that the second does not outrank keeps the cut at the first.
    struct Case {
        const char* name;
        double listed_first;
        float between_db;
        double second_length;
        float second_above_floor_db;
        bool gap_beside;
        double cut;
        std::optional<Doubt> doubt;  // none: the cut is sure
    };
    for (const Case& c : {
             Case{"listed at the second silence", 127.0, -31.0F, 2.5, 1.0F, false, 128.2, {}},
             Case{"listed between, the second much longer",
                  123.85,
                  -31.0F,
                  5.0,
                  1.0F,
                  false,
                  130.7,
                  {}},
             Case{"listed between, the second as long", 123.85, -31.0F, 2.0, 1.0F, false, 122.0,
                  Doubt::phrase_in_pause},
             Case{"the second silence noisier", 127.0, -31.0F, 2.5, 4.0F, false, 122.0,
                  Doubt::other_side_of_pause},
             Case{"a better gap beside them", 127.0, -28.0F, 2.5, 1.0F, true, 122.0, Doubt::rival},
         }) {
        SCOPED_TRACE(c.name);
        Gap first = silence(120.0, 122.0, 21.0F, -22.0F, c.between_db);
        Gap second = silence(125.7, 125.7 + c.second_length, 16.0F, -35.0F, -40.0F);
        first.above_floor_db = 1.0F;
        second.above_floor_db = c.second_above_floor_db;
        std::vector<Gap> gaps{first, second};
        if (c.gap_beside) {
            gaps.back().after_db = -26.0F;
            gaps.push_back(silence(131.0, 133.0, 19.0F, -20.0F, -20.0F));
        }
        const CutPlacement placement =
            place_cuts(0.0, 250.0, gaps, Durations{c.listed_first, 250.0 - c.listed_first}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.cut);
        EXPECT_EQ(placement.cuts[0].flagged, c.doubt.has_value());
        if (c.doubt) {
            EXPECT_TRUE(placement.cuts[0].doubts.has(*c.doubt));
        } else {
            EXPECT_TRUE(placement.cuts[0].doubts.empty());
        }
    }
}

TEST(BestGapNear, DoubtsADipThatStandsOutOnlyBesideTheNextTracksQuietStart) {
    // Where one track crosses into a quiet next one, the last one's end leaves a shallow dip and
    // the next one's own dips follow at its level. The two dips bound a stretch clearly below the
    // last track's music, so they pass for one pause that stands out enough; but that stretch is
    // as loud as the next track: the next track may already have started, and the dip is as weak
    // as it is alone. A stretch clearly below the music on both sides is a pause, and a dip deep
    // enough alone needs no pause.
    struct Case {
        const char* name;
        float dip_depth;
        float between_db;
        float next_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"the next track's level between", 9.6F, -38.9F, -38.8F, true},
                          Case{"a pause below both tracks", 9.6F, -48.0F, -30.0F, false},
                          Case{"a dip deep enough alone", 16.0F, -38.9F, -38.8F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(271.7, 272.7, c.dip_depth, -30.4F, c.between_db),
                                    silence(274.8, 275.5, 6.5F, c.between_db, c.next_db)};
        auto chosen = best_gap_near(271.0, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, 272.7);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsAShortDipWithFaintSoundThroughout) {
    // Where the next track opens faintly under the last one's end, the dip between them is short
    // and its noise stays above the side's groove noise: the next track may start anywhere in it
    // or before it. A short silence down to the groove noise, or a longer one, is no such dip.
    struct Case {
        const char* name;
        double length;
        float above_floor_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"a short dip above the groove noise", 0.34, 4.1F, true},
                          Case{"a short silence at the groove noise", 0.34, 1.0F, false},
                          Case{"a longer silence above the groove noise", 0.8, 4.1F, false}}) {
        SCOPED_TRACE(c.name);
        Gap dip = silence(666.8, 666.8 + c.length, 28.0F, -16.0F, -33.0F);
        dip.above_floor_db = c.above_floor_db;
        auto chosen = best_gap_near(667.0, 10.0, 0.0, 1000.0, std::vector<Gap>{dip}, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->secs, dip.end);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsAGapWithFaintSoundThroughItWhereTheNextTrackOpensBarelyAboveIt) {
    // One track ends into a 4.7 s gap whose noise stays 4.2 dB over the groove noise; the next
    // opens quietly, only 9 dB above that faint sound, and its first note lies 2.3 s before the
    // gap was found to end. The gap stands out by its length alone, and the next track may open
    // anywhere under the faint sound. Music opening well above it, or a gap down to the groove
    // noise, marks where the track starts.
    struct Case {
        const char* name;
        float after_db;
        float above_floor_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"a quiet opening barely above the faint sound", -33.0F, 4.2F, true},
                          Case{"music opening well above it", -25.0F, 4.2F, false},
                          Case{"a gap down to the groove noise", -33.0F, 1.0F, false}}) {
        SCOPED_TRACE(c.name);
        const Gap gap =
            over_noise(567.03, 571.70, 8.4F, -35.2F, c.after_db, -42.0F, c.above_floor_db);
        auto chosen = best_gap_near(569.61, 10.0, 0.0, 1000.0, std::vector<Gap>{gap}, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, 571.70);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsAGapClearlyAwayFromTheListingWhereAnotherLiesAtIt) {
    // Two pauses of a record whose quiet passages leave many gaps alike: a 4 s silence 22 dB
    // deep, and a longer one less deep where the listing puts the boundary. The better one takes
    // the cut, but it lies 5.5 s from the listing's time: a choice the listing does not bear
    // out, unless the other is far weaker or shorter, or the listing's time lies near the chosen
    // one.
    struct Case {
        const char* name;
        double listed_length;
        float listed_depth;
        double expected;
        bool doubtful;
    };
    for (const Case& c :
         {Case{"the gap at the listing's time 5 dB weaker", 5.0, 16.0F, 629.5, true},
          Case{"the same 7 dB weaker", 5.0, 14.0F, 629.5, false},
          Case{"a shorter gap 5 dB weaker", 3.0, 18.0F, 629.5, false},
          Case{"the listing's time near the chosen gap", 5.0, 16.0F, 625.5, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            gap_at(622.0, 4.0, 22.0F),
            gap_at(630.0 + c.listed_length / 2.0, c.listed_length, c.listed_depth)};
        auto chosen = best_gap_near(c.expected, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, 624.0);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsAGapAtTheWindowsFarEndWhereOneClearlyNearerIsNearlyAsGood) {
    // The listing puts the boundary at 100 s, in a window of 10 s. The better gap lies 9 s away,
    // the other 4.5 s away, neither within 2 s of the listing's time: carried that far by a few
    // dB of quality, the choice is a guess, unless the nearer one is far weaker or the better one
    // lies short of the window's last quarter.
    struct Case {
        const char* name;
        Gap chosen;
        Gap nearer;
        bool doubtful;
    };
    for (const Case& c : {
             Case{"a nearer gap 4 dB weaker", gap_at(109.0, 2.0, 30.0F), gap_at(104.5, 2.0, 26.0F),
                  true},
             Case{"the same 7 dB weaker", gap_at(109.0, 2.0, 30.0F), gap_at(104.5, 2.0, 23.0F),
                  false},
             Case{"the better one 6 s away", gap_at(106.0, 2.0, 30.0F), gap_at(103.5, 2.0, 26.0F),
                  false},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{c.nearer, c.chosen};
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, c.chosen.end);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsASilenceCarriedByItsPauseBesideALongerOneAtTheListing) {
    // The listing puts the boundary at 100 s. A 2 s silence 7 s before it bounds a quiet stretch
    // with a deep silence further back, outside the window, and with a 9 s silence holding the
    // listing's time: judged with the first, its pause is the best, though the long silence is
    // better by itself. A dip inside a fading track passes for such a pause, so the choice is a
    // guess, unless the long silence is no better by itself.
    struct Case {
        const char* name;
        float long_depth;
        bool doubtful;
    };
    for (const Case& c : {Case{"the long silence better by itself", 18.0F, true},
                          Case{"the long silence weaker by itself", 8.0F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(86.0, 89.0, 25.0F, -20.0F, -40.0F),
                                    silence(91.0, 93.0, 15.0F, -30.0F, -45.0F),
                                    silence(95.0, 104.0, c.long_depth, -45.0F, -20.0F)};
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, 93.0);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, ADipIsWeakBesideTheNextTracksQuietStartWhereverTheOtherSilenceLies) {
    // A deep silence ends one track at 386 s; the next opens quietly and dips 4 s later, at the
    // level of its opening. The listing puts the boundary at 395.4 s: the deep silence lies just
    // outside the window, the dip inside it. The two bound a stretch clearly below the last
    // track's music and pass for one pause, but that stretch is as loud as the next track: the
    // dip is as weak as it is alone, however far the other silence lies. A stretch clearly below
    // the music on both sides, or a dip deep enough alone, is sure.
    struct Case {
        const char* name;
        float dip_depth;
        float after_db;
        bool doubtful;
    };
    for (const Case& c : {Case{"the next track's level between", 10.0F, -28.0F, true},
                          Case{"a pause below both tracks", 10.0F, -18.0F, false},
                          Case{"a dip deep enough alone", 20.0F, -28.0F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(383.1, 386.3, 26.2F, -14.7F, -28.2F),
                                    silence(390.6, 391.2, c.dip_depth, -34.7F, c.after_db)};
        auto chosen = best_gap_near(395.4, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, 391.2);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, DoubtsAPauseWhoseMusicGoesOnToWhereTheSoundChanges) {
    // A long deep silence in loud music, the music going on at its level for 2 s, then a short
    // silence before quiet sound: the long silence wins by its quality, but it is a pause inside
    // one piece, which may end at the short one, where the sound changes. The same read backwards
    // too. Sound after the pause already unlike the music before it, sound beyond the short
    // silence like the music, a dip there too weak to stand out, or too short a stretch between
    // to be heard, keep the long silence sure.
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        double cut;
        bool doubtful;
    };
    for (const Case& c : {
             Case{"the music goes on to a silence before quiet sound",
                  {silence(198.6, 203.5, 45.2F, -10.4F, -7.2F),
                   silence(205.4, 206.5, 29.6F, -7.2F, -29.0F)},
                  203.5,
                  true},
             Case{"read backwards",
                  {silence(202.5, 203.6, 29.6F, -29.0F, -7.2F),
                   silence(205.5, 210.4, 45.2F, -7.2F, -10.4F)},
                  210.4,
                  true},
             Case{"sound after the pause unlike the music before it",
                  {silence(198.6, 203.5, 45.2F, -10.4F, -16.0F),
                   silence(205.4, 206.5, 29.6F, -16.0F, -29.0F)},
                  203.5,
                  false},
             Case{"sound beyond the short silence like the music",
                  {silence(198.6, 203.5, 45.2F, -10.4F, -7.2F),
                   silence(205.4, 206.5, 29.6F, -7.2F, -9.0F)},
                  203.5,
                  false},
             Case{"a weak dip before the quiet sound",
                  {silence(198.6, 203.5, 45.2F, -10.4F, -7.2F),
                   silence(205.4, 206.5, 12.0F, -7.2F, -29.0F)},
                  203.5,
                  false},
             Case{"too short a stretch between",
                  {silence(198.6, 203.5, 45.2F, -10.4F, -7.2F),
                   silence(203.9, 205.0, 29.6F, -7.2F, -29.0F)},
                  203.5,
                  false},
         }) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(204.2, 10.0, 0.0, 1000.0, c.gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->secs, c.cut);
        EXPECT_EQ(chosen->doubtful(), c.doubtful);
    }
}

TEST(BestGapNear, AGapIsAsNearTheListingAsItsMiddleOrItsCut) {
    // A 13 s gap ending 3 s before the expected time: its middle lies near the window's edge, but
    // the cut goes 3 s from where the listing puts it. A short gap is judged by its middle.
    struct Case {
        const char* name;
        Gap gap;
        double distance;
    };
    for (const Case& c :
         {Case{"a long gap ending near", {84.0, 97.0, 20.0F}, 3.0},
          Case{"a long gap with its first sound early", {84.0, 98.0, 20.0F, false, 1.0}, 3.0},
          Case{"a short gap", {103.0, 105.0, 20.0F}, 4.0}}) {
        SCOPED_TRACE(c.name);
        auto chosen = best_gap_near(100.0, 10.0, 0.0, 1000.0, std::vector<Gap>{c.gap}, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->confidence, 1.0 - 0.5 * c.distance / 10.0);
    }
}

TEST(PlaceCuts, FlagsDoubtfulChoices) {
    const Durations durations{300.0, 300.0};
    struct Case {
        const char* name;
        double end_secs;
        std::vector<Gap> gaps;
        double secs;
        bool doubtful;
    };
    for (const Case& c : {
             Case{"one clear gap", 600.0, {gap_at(300.0)}, 301.0, false},
             Case{"a rival as good", 600.0, {gap_at(297.0), gap_at(304.0)}, 298.0, true},
             // A short shallow dip, such as the one inside a segue, barely stands out.
             Case{"a weak dip", 600.0, {{299.6, 300.4, 13.0F}}, 300.4, true},
             // Hidden audio after a gap at 560 s leaves a side 7 % shorter than listed, which
             // squeezes the listing onto another gap than the one the listing counted from the
             // start lands on.
             Case{"scaled by a side left clearly shorter by hidden audio",
                  640.0,
                  {gap_at(280.0), gap_at(300.0), {560.0, 565.0, 25.0F}},
                  281.0,
                  true},
             Case{"a much longer gap beside a deep dip",
                  600.0,
                  {{299.7, 300.3, 40.0F}, {305.0, 307.0, 25.0F}},
                  300.3,
                  true},
             // A minute of run-out in the side stretches the listing onto a weaker gap; counted
             // from the start the listing lands on another one.
             Case{"scaled by a side that holds run-out",
                  660.0,
                  {gap_at(300.0), gap_at(328.0, 2.0, 22.0F)},
                  329.0,
                  true},
             // Sound above the groove noise lay before the gap's end: the track may start there.
             Case{
                 "a gap whose end is uncertain", 600.0, {{299.0, 301.0, 25.0F, true}}, 301.0, true},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, c.end_secs, c.gaps, durations, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        const PlacedCut& cut = placement.cuts[0];
        EXPECT_DOUBLE_EQ(cut.secs, c.secs);
        EXPECT_EQ(cut.flagged, c.doubtful);
        if (c.doubtful) {
            EXPECT_LT(cut.confidence, PlacementOptions{}.min_confidence);
        }
    }
}

TEST(PlaceCuts, ASideLongerThanListedAgreesOnEitherSilenceAroundApplause) {
    // A side 10 s longer than listed: counted unscaled from the end, the listing puts the boundary
    // at 310 s, where only the silence after the applause lies near. It parts the same tracks as
    // the silence before the applause, so the cut there is sure; with music between the two it is
    // a guess.
    const Durations durations{300.0, 300.0};
    for (const float between_db : {kApplauseDb, -21.0F}) {
        SCOPED_TRACE(between_db);
        const std::vector<Gap> gaps{silence(297.0, 300.0, 20.0F, kMusicDb, between_db),
                                    silence(305.0, 306.0, 16.0F, between_db, kMusicDb)};
        const CutPlacement placement = place_cuts(0.0, 610.0, gaps, durations, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 300.0);
        EXPECT_EQ(placement.cuts[0].flagged, between_db != kApplauseDb);
    }
}

TEST(PlaceCuts, ALiveSideTakesApplauseBesideFadingMusicForOnePause) {
    // Four tracks; at 600 s the music fades into and out of applause as quiet as itself. With
    // applause clearly below the music at the other two boundaries the side is live, and the
    // silences around the quiet applause are one pause: the cut there is sure. With a plain gap
    // at the last boundary only one boundary shows applause; with a quiet passage 8 dB louder
    // than the applause between two silences there, the two do not sound alike: either way the
    // side is not known to be live, and the cut stays a guess.
    auto pause_at = [](double secs, float between_db) {
        return std::vector<Gap>{silence(secs - 3.0, secs - 1.0, 20.0F, kMusicDb, between_db),
                                silence(secs + 3.0, secs + 4.5, 20.0F, between_db, kMusicDb)};
    };
    struct Case {
        const char* name;
        std::vector<Gap> last_boundary;
        bool live;
    };
    for (const Case& c : {Case{"applause at every boundary", pause_at(900.0, kApplauseDb), true},
                          Case{"a plain gap", {gap_at(900.0)}, false},
                          Case{"a louder passage", pause_at(900.0, kApplauseDb + 8.0F), false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps = pause_at(300.0, kApplauseDb);
        gaps.push_back(silence(598.0, 600.0, 14.0F, -36.0F, kApplauseDb));
        gaps.push_back(silence(604.0, 605.0, 15.0F, kApplauseDb, -37.0F));
        gaps.insert(gaps.end(), c.last_boundary.begin(), c.last_boundary.end());
        const CutPlacement placement = place_cuts(0.0, 1200.0, gaps, Durations(4, 300.0), {});
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_EQ(placement.cuts[1].secs, 600.0);
        EXPECT_EQ(placement.cuts[1].flagged, !c.live);
        EXPECT_FALSE(placement.cuts[0].flagged);
        EXPECT_FALSE(placement.cuts[2].flagged);
    }
}

TEST(PlaceCuts, ALiveSideWhoseMusicMostlyFadesIntoItsApplauseIsKnownByTheApplause) {
    // Six tracks of 300 s. At two boundaries the applause between two silences lies clearly below
    // the music; at the other three the music fades out and in as quiet as the applause, so the
    // two silences there are rivals unless the side is known to be live. Applause that sounds
    // alike at every boundary makes it so, also where one of the two pauses below the music is a
    // little louder, as a quiet opening is; a quiet passage 8 dB louder than the applause, or
    // applause below the music at one boundary alone, does not.
    auto below_music = [](double secs, float between_db) {
        return std::vector<Gap>{silence(secs - 3.0, secs - 1.0, 20.0F, kMusicDb, between_db),
                                silence(secs + 3.0, secs + 4.5, 20.0F, between_db, kMusicDb)};
    };
    auto beside_fading_music = [](double secs, float between_db) {
        return std::vector<Gap>{
            silence(secs - 2.0, secs, 14.0F, between_db + 2.0F, between_db),
            silence(secs + 4.0, secs + 5.0, 15.0F, between_db, between_db + 1.0F)};
    };
    struct Case {
        const char* name;
        float first_db;   // the stretch between the silences at 300 s
        float second_db;  // the stretch between the silences at 900 s
        float faded_db;   // the stretches beside fading music at 600, 1200 and 1500 s
        bool live;
    };
    for (const Case& c : {
             Case{"applause alike everywhere", kApplauseDb, kApplauseDb, kApplauseDb, true},
             Case{"one pause below the music a little louder", kApplauseDb + 1.5F,
                  kApplauseDb - 2.0F, kApplauseDb, true},
             Case{"quiet passages louder than the applause", kApplauseDb, kApplauseDb,
                  kApplauseDb + 8.0F, false},
             Case{"applause below the music once", kApplauseDb, kMusicDb + 1.0F, kApplauseDb,
                  false},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps;
        for (const auto& [secs, pause] :
             {std::pair{300.0, below_music(300.0, c.first_db)},
              std::pair{600.0, beside_fading_music(600.0, c.faded_db)},
              std::pair{900.0, below_music(900.0, c.second_db)},
              std::pair{1200.0, beside_fading_music(1200.0, c.faded_db)},
              std::pair{1500.0, beside_fading_music(1500.0, c.faded_db)}}) {
            gaps.insert(gaps.end(), pause.begin(), pause.end());
        }
        const CutPlacement placement = place_cuts(0.0, 1800.0, gaps, Durations(6, 300.0), {});
        ASSERT_EQ(placement.cuts.size(), 5u);
        EXPECT_EQ(placement.cuts[0].secs, 299.0);
        for (const std::size_t faded : {1u, 3u, 4u}) {
            SCOPED_TRACE(faded);
            EXPECT_EQ(placement.cuts[faded].secs, 300.0 * static_cast<double>(faded + 1));
            EXPECT_EQ(placement.cuts[faded].flagged, !c.live);
        }
    }
}

TEST(PlaceCuts, DoubtsAGapBeyondEveryPlaceTheListingPutsTheBoundary) {
    // Tracks listed 200 s and 215 s on a side of 410 s: spread over the side the listing puts the
    // boundary at 197.6 s, counted from the start at 200 s and from the end at 195 s. A weak dip
    // ends among them, at 199.8 s; a deep pause ending 5.8 s beyond them wins by its quality, but
    // may be a pause inside the second track: a guess. Within 2 s of the listing's places, or
    // with no other candidate among them, it is sure.
    const Gap dip{199.5, 199.8, 14.0F};
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool flagged;
    };
    for (const Case& c : {
             Case{"beyond the listing, a dip among its places", {dip, {204.0, 205.8, 24.0F}}, true},
             Case{"near the listing", {dip, {200.5, 202.0, 24.0F}}, false},
             Case{"beyond the listing, no other candidate", {{204.0, 205.8, 24.0F}}, false},
             // The track before a long gap ends at its start, among the listing's places, however
             // far beyond them the next one starts.
             Case{"a long gap starting among the listing's places",
                  {{196.0, 196.3, 14.0F}, {198.5, 205.0, 24.0F}},
                  false},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, 410.0, c.gaps, Durations{200.0, 215.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, c.gaps.back().end);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
    }
}

TEST(PlaceCuts, FlagsAPauseInsideATrackBesideTheSilenceWhereItsSoundChanges) {
    // A loud track with long pauses, listed 3:25, then a quiet one listed 0:20: the listing puts
    // the boundary at 205 s. The last pause ends 1.5 s before that, and the loud music goes on
    // past it to a short silence 0.5 s after, before the quiet track: the pause wins by its
    // quality, but is as likely a pause inside the loud track. Where the sound after the short
    // silence is as loud, it changes nowhere and the pause is sure.
    struct Case {
        const char* name;
        float after_db;
        bool flagged;
    };
    for (const Case& c : {Case{"quiet sound after the short silence", -29.0F, true},
                          Case{"loud sound after the short silence", -9.0F, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(174.7, 179.8, 44.4F, -11.6F, -9.1F),
                                    silence(198.6, 203.5, 45.2F, -10.4F, -7.2F),
                                    silence(205.4, 206.5, 29.6F, -7.2F, c.after_db)};
        const CutPlacement placement = place_cuts(0.0, 225.0, gaps, Durations{205.0, 20.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 203.5);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
    }
}

TEST(PlaceCuts, FlagsACutFarBeyondTheListingInAGapWithFaintSoundThroughIt) {
    // Two tracks listed 200 s each on a side of 400 s: the listing puts the boundary at 200 s. A
    // 5 s gap starts there and ends 4.5 s beyond. Where its noise stays 3.4 dB above the groove
    // noise, faint sound runs through it: the next track may open under it where the listing
    // says, and the cut at its end is a guess. So it is where its noise stays 2.4 dB above the
    // groove noise and the next track opens only 6 dB above that, unless the gap heard that
    // track's first sound swell for a second: the half second of its attack is no opening heard.
    // A gap down to the groove noise, one cut within 2 s of the listing, or one starting beyond it,
    // is sure.
    auto gap = [](double start, double end, float above_floor_db, float after_db = -28.0F,
                  double early_secs = 0.0) {
        Gap faint = silence(start, end, 14.0F, -18.0F, after_db);
        faint.noise_db = -44.0F;
        faint.above_floor_db = above_floor_db;
        faint.early_secs = early_secs;
        return faint;
    };
    struct Case {
        const char* name;
        Gap gap;
        bool flagged;
    };
    for (const Case& c :
         {Case{"faint sound through it", gap(199.5, 204.5, 3.4F), true},
          Case{"down to the groove noise", gap(199.5, 204.5, 1.0F), false},
          Case{"cut near the listing", gap(199.5, 201.5, 3.4F), false},
          Case{"starting beyond the listing", gap(200.5, 204.5, 3.4F), false},
          Case{"a quiet opening over the gap's sound", gap(199.5, 204.5, 2.4F, -38.0F), true},
          Case{"a loud opening over the gap's sound", gap(199.5, 204.5, 2.4F), false},
          Case{"its opening heard in the gap", gap(199.5, 205.5, 2.4F, -38.0F, 1.0), false},
          Case{"only its attack heard in the gap", gap(199.5, 205.0, 2.4F, -38.0F, 0.5), true}}) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(0.0, 400.0, std::vector<Gap>{c.gap}, Durations{200.0, 200.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.gap.end - c.gap.early_secs);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
        EXPECT_EQ(placement.cuts[0].doubts.has(Doubt::opens_in_gap), c.flagged);
    }
}

TEST(PlaceCuts, FlagsACutBeyondTheListingInAPauseTheNextTrackMayOpenUnder) {
    // The listing puts the boundary at 200 s. A 4 s gap starting just after it, with faint sound
    // through it, bounds a pause with a silence 1.6 s after it, the stretch between them 20 dB
    // under the music: judged with its pause, the gap is a clear choice. Yet the stretch opens
    // barely above the faint sound: the next track may open under that sound, near the listing's
    // time, and the cut at the gap's end, 4.5 s beyond it, is a guess. A gap starting clearly
    // beyond the listing is judged as before.
    auto pause = [](double start) {
        Gap faint = silence(start, start + 4.0, 14.0F, -18.0F, -38.0F);
        faint.noise_db = -44.0F;
        faint.above_floor_db = 3.4F;
        return std::vector<Gap>{faint, silence(start + 5.6, start + 8.5, 14.0F, -38.0F, -18.0F)};
    };
    struct Case {
        const char* name;
        double start;
        bool flagged;
    };
    for (const Case& c : {Case{"starting 0.5 s after the listing", 200.5, true},
                          Case{"starting 2.5 s after it", 202.5, false}}) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(0.0, 400.0, pause(c.start), Durations{200.0, 200.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.start + 4.0);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
    }
}

TEST(PlaceCuts, AQuietPassageBrokenByDipsIsNoApplauseAtSeveralBoundaries) {
    // Four tracks of 300 s; at 600 s the music fades into and out of a stretch as quiet as the
    // applause, which is one pause only on a live side. Applause below the music at 300 and
    // 900 s makes the side live. Two stretches below the music that follow one another across a
    // dip at 300 s are one quiet passage, heard at one boundary: the side is not known to be
    // live, and the cut at 600 s stays a guess.
    auto pause_at = [](double secs) {
        return std::vector<Gap>{silence(secs - 3.0, secs - 1.0, 20.0F, kMusicDb, kApplauseDb),
                                silence(secs + 3.0, secs + 4.5, 20.0F, kApplauseDb, kMusicDb)};
    };
    auto passage_at = [](double secs) {
        return std::vector<Gap>{silence(secs - 3.0, secs - 1.0, 20.0F, kMusicDb, kApplauseDb),
                                silence(secs + 3.0, secs + 3.5, 8.0F, kApplauseDb, kApplauseDb),
                                silence(secs + 7.5, secs + 9.0, 20.0F, kApplauseDb, kMusicDb)};
    };
    struct Case {
        const char* name;
        std::vector<Gap> first;
        std::vector<Gap> last;
        bool live;
    };
    for (const Case& c :
         {Case{"applause at two boundaries", pause_at(300.0), pause_at(900.0), true},
          Case{"one passage broken by a dip", passage_at(300.0), {gap_at(900.0)}, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps = c.first;
        gaps.push_back(silence(598.0, 600.0, 14.0F, -36.0F, kApplauseDb));
        gaps.push_back(silence(604.0, 605.0, 15.0F, kApplauseDb, -37.0F));
        gaps.insert(gaps.end(), c.last.begin(), c.last.end());
        const CutPlacement placement = place_cuts(0.0, 1200.0, gaps, Durations(4, 300.0), {});
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_EQ(placement.cuts[1].secs, 600.0);
        EXPECT_EQ(placement.cuts[1].flagged, !c.live);
    }
}

// Quiet music at -40 dBFS over groove noise whose quietest seconds lie at -48 dBFS.
constexpr float kQuietMusicDb = -40.0F;
constexpr float kGrooveNoiseDb = -48.0F;

// A gap from `start` to `end` whose inside lies at `noise_db` between sound at `before_db` and
// `after_db`, its depth taken from the sound around it as the gap finder does.
Gap quiet_gap(double start, double end, float noise_db, float before_db = kQuietMusicDb,
              float after_db = kQuietMusicDb) {
    Gap gap = silence(start, end, (before_db + after_db) / 2.0F - noise_db, before_db, after_db);
    gap.noise_db = noise_db;
    gap.above_floor_db = noise_db - kGrooveNoiseDb;
    return gap;
}

TEST(PlaceCuts, TrustsAShallowGapDownToTheGrooveNoiseBetweenQuietMusic) {
    // Quiet music leaves a real gap only a few dB deep, but the gap goes down to the side's own
    // groove noise, where a dip inside the music stays above it. Sound hardly above the noise on
    // one side, a gap too short, or a rival as good still leave the cut a guess.
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool flagged;
    };
    for (const Case& c : {
             Case{"down to the groove noise", {quiet_gap(299.0, 301.0, -47.5F)}, false},
             Case{"a dip above the groove noise", {quiet_gap(299.0, 301.0, -45.0F)}, true},
             Case{"beside sound hardly above the noise",
                  {quiet_gap(299.0, 301.0, -47.5F, kQuietMusicDb, -45.0F)},
                  true},
             Case{"too short", {quiet_gap(300.4, 301.0, -47.5F)}, true},
             Case{"beside a rival as good",
                  {quiet_gap(299.0, 301.0, -47.5F), quiet_gap(304.0, 306.0, -47.5F)},
                  true},
             // Without the noise floor measured, the gap is judged by its depth alone.
             Case{"floor unknown",
                  {silence(299.0, 301.0, 7.5F, kQuietMusicDb, kQuietMusicDb)},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, 600.0, c.gaps, Durations{300.0, 300.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 301.0);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
    }
}

TEST(PlaceCuts, TwoCutsAtTheSilencesOfOnePauseStandEachByItself) {
    // A silence inside quiet music, 2 s of that music, then a long silence before a loud track:
    // the quiet stretch between the silences sounds like a pause between two tracks. But the
    // listing puts a short track in the long silence, so the cut at the first silence cannot lean
    // on the long one: by itself a weak silence is a guess, a clear one is sure.
    for (const float first_depth : {8.0F, 20.0F}) {
        SCOPED_TRACE(first_depth);
        const std::vector<Gap> gaps{silence(99.0, 100.0, first_depth, -36.0F, -36.0F),
                                    silence(102.0, 130.0, 20.0F, -36.0F, -20.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 230.0, gaps, Durations{100.0, 30.0, 100.0}, {});
        ASSERT_EQ(placement.cuts.size(), 2u);
        EXPECT_EQ(positions(placement), (std::vector<double>{100.0, 130.0}));
        EXPECT_EQ(placement.cuts[0].flagged, first_depth < 15.0F);
        EXPECT_FALSE(placement.cuts[1].flagged);
    }
}

TEST(PlaceCuts, AfterAFlaggedCutMisfittingItsTrackTheListingLaidOnFromTheCutBeforeIsWeighed) {
    // Tracks listed 100, 30, 100 and 100 s. The first cut is sure 6 s late; the second, a weak
    // dip 16 s after it, leaves the 30 s track far too short and is flagged. Laid on from the
    // first cut, the listing puts the second boundary at another weak dip and the third at a long
    // gap beyond the window around where it first put it. The third cut hangs on the flagged one:
    // at a dip no better than that gap it is a guess, and a better gap there takes it, the second
    // cut moving to where the listing laid on puts it, still flagged. A sure second cut, or no
    // sure gap that way, leaves the third cut sure where it is.
    struct Case {
        const char* name;
        float second_depth;
        std::optional<Gap> further_on;
        std::vector<double> cuts;
        bool third_flagged;
    };
    for (const Case& c : {
             Case{"flagged cut before, a gap no better further on",
                  8.0F,
                  gap_at(241.5, 6.0, 9.0F),
                  {106.0, 122.0, 227.25},
                  true},
             Case{"flagged cut before, a better gap further on",
                  8.0F,
                  gap_at(241.5, 6.0, 16.0F),
                  {106.0, 141.5, 244.5},
                  false},
             Case{"sure cut before",
                  25.0F,
                  gap_at(241.5, 6.0, 16.0F),
                  {106.0, 122.0, 227.25},
                  false},
             Case{"no sure gap further on", 8.0F, std::nullopt, {106.0, 122.0, 227.25}, false},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps{gap_at(105.5, 1.0), gap_at(121.5, 1.0, c.second_depth),
                              gap_at(141.0, 1.0, 8.0F), gap_at(226.0, 2.5, 14.0F)};
        if (c.further_on) gaps.push_back(*c.further_on);
        const CutPlacement placement =
            place_cuts(0.0, 330.0, gaps, Durations{100.0, 30.0, 100.0, 100.0}, {});
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_EQ(positions(placement), c.cuts);
        EXPECT_FALSE(placement.cuts[0].flagged);
        EXPECT_EQ(placement.cuts[1].flagged, c.second_depth < 15.0F);
        EXPECT_EQ(placement.cuts[2].flagged, c.third_flagged);
    }
}

TEST(PlaceCuts, ASideFarFromItsListedLengthIsNotTheListedSide) {
    // Two tracks listed 300 s each, on sides of other lengths with one clear gap in the middle: a
    // side less than half or more than twice as long as listed holds other music, and its cut is
    // a guess however clear its gap.
    struct Case {
        double end_secs;
        bool flagged;
    };
    for (const Case& c : {Case{250.0, true}, Case{400.0, false}, Case{600.0, false},
                          Case{1100.0, false}, Case{1300.0, true}}) {
        SCOPED_TRACE(c.end_secs);
        const std::vector<Gap> gaps{gap_at(c.end_secs / 2.0)};
        const CutPlacement placement =
            place_cuts(0.0, c.end_secs, gaps, Durations{300.0, 300.0}, {});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.end_secs / 2.0 + 1.0);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
    }
}

TEST(PlaceCuts, SnapsListedBoundariesToGaps) {
    const PlacementOptions options;
    const Durations durations{300.0, 200.0, 100.0, 400.0};
    struct Case {
        const char* name;
        double end_secs;
        std::vector<double> gap_middles;
    };
    for (const Case& c : {Case{"as listed", 1000.0, {300.0, 500.0, 600.0}},
                          Case{"10% slower", 1100.0, {330.0, 550.0, 660.0}}}) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps;
        for (double middle : c.gap_middles) gaps.push_back(gap_at(middle));
        const CutPlacement placement = place_cuts(0.0, c.end_secs, gaps, durations, options);
        ASSERT_EQ(placement.cuts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(placement.cuts[i], (PlacedCut{c.gap_middles[i] + 1.0, 1.0, false, {}}));
        }
        EXPECT_FALSE(placement.hidden);
        EXPECT_EQ(placement.start_secs, 0.0);
        EXPECT_EQ(placement.end_secs, c.end_secs);
    }
}

TEST(PlaceCuts, SearchesWiderForBoundariesFarFromAnyGap) {
    const Durations durations{300.0, 200.0, 100.0, 400.0};
    // The first boundary's gap lies 25 s late: found by the wide search, flagged despite 0.69.
    const std::vector<Gap> gaps{gap_at(325.0), gap_at(500.0), gap_at(600.0)};
    const CutPlacement wide = place_cuts(0.0, 1000.0, gaps, durations, PlacementOptions{});
    ASSERT_EQ(wide.cuts.size(), 3u);
    EXPECT_EQ(wide.cuts[0], (PlacedCut{326.0, 1.0 - 0.5 * 25.0 / 40.0, true, {Doubt::found_far}}));
    EXPECT_EQ(wide.cuts[1], (PlacedCut{501.0, 1.0, false, {}}));

    // No gap within 40 s: the cut stays where the listing puts it.
    const std::vector<Gap> far{gap_at(500.0), gap_at(600.0)};
    const CutPlacement lost = place_cuts(0.0, 1000.0, far, durations, PlacementOptions{});
    ASSERT_EQ(lost.cuts.size(), 3u);
    EXPECT_EQ(lost.cuts[0], (PlacedCut{300.0, 0.0, true, {Doubt::not_found}}));

    PlacementOptions lenient;
    lenient.min_confidence = 0.0;
    const CutPlacement unflagged = place_cuts(0.0, 1000.0, far, durations, lenient);
    EXPECT_EQ(unflagged.cuts[0], (PlacedCut{300.0, 0.0, false, {Doubt::not_found}}));
}

TEST(PlaceCuts, AWideSearchLeavesAGapNearerTheNextBoundaryToIt) {
    // The first track is listed 15 s too long and the last 15 s too short: both boundaries lie
    // 15 s from where the listing puts them, beyond the snap window. The deeper gap of the second
    // boundary lies within the first one's wider search too, but the listing puts it nearer the
    // second boundary, which is left to take it; the second track fits its listing between them.
    const std::vector<Gap> gaps{gap_at(285.0, 2.0, 20.0F), gap_at(335.0, 2.0, 28.0F)};
    const CutPlacement placement =
        place_cuts(0.0, 600.0, gaps, Durations{300.0, 50.0, 250.0}, PlacementOptions{});
    EXPECT_EQ(positions(placement), (std::vector<double>{286.0, 336.0}));
    for (const PlacedCut& cut : placement.cuts) EXPECT_FALSE(cut.flagged);
}

TEST(PlaceCuts, JudgesCutsByTheTrackLengthsTheListingGives) {
    // With a wide snap window a deep pause 15 s late wins over the weak gap where the listing
    // puts the boundary: one track 15 s long and the other 15 s short of their listing.
    PlacementOptions wide;
    wide.snap_window_secs = 20.0;
    const std::vector<Gap> pause{gap_at(300.0, 1.0, 18.0F), gap_at(315.0, 3.0, 35.0F)};
    const CutPlacement far = place_cuts(0.0, 600.0, pause, Durations{300.0, 300.0}, wide);
    ASSERT_EQ(far.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(far.cuts[0].secs, 316.5);
    EXPECT_TRUE(far.cuts[0].flagged);
    EXPECT_LT(far.cuts[0].confidence, wide.min_confidence);

    // The middle track is listed 26 s too long: the last cut's gap lies beyond the snap window,
    // but the last track fits its listing to the second, so the wider search's find is sure.
    const std::vector<Gap> gaps{gap_at(85.0), gap_at(151.0)};
    const CutPlacement placed =
        place_cuts(0.0, 288.0, gaps, Durations{85.0, 92.0, 136.0}, PlacementOptions{});
    ASSERT_EQ(placed.cuts.size(), 2u);
    EXPECT_EQ(placed.cuts[0].secs, 86.0);
    EXPECT_FALSE(placed.cuts[0].flagged);
    EXPECT_EQ(placed.cuts[1].secs, 152.0);
    EXPECT_FALSE(placed.cuts[1].flagged);
    EXPECT_GT(placed.cuts[1].confidence, 0.8);
}

TEST(PlaceCuts, TrustsTwoWideFindsATrackApartThatFitsItsListing) {
    // The first track is listed 30 s too long, and the third boundary is a segue: the first two
    // boundaries lie beyond the snap window, and neither the first nor the third track fits its
    // listing. The second track fits its listing between the two wider-search finds, which vouch
    // for each other; found a track apart that does not fit, or with a rival, they stay guesses.
    const Durations durations{290.0, 75.0, 85.0, 250.0};
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool flagged;
    };
    for (const Case& c : {
             Case{"a track between that fits", {gap_at(260.0), gap_at(336.0)}, false},
             Case{"a track between 10 s too long", {gap_at(260.0), gap_at(346.0)}, true},
             Case{"a rival beside the second",
                  {gap_at(260.0), gap_at(336.0), gap_at(341.0, 2.0, 24.0F)},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, 700.0, c.gaps, durations, {});
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_EQ(placement.cuts[0].secs, 261.0);
        EXPECT_EQ(placement.cuts[0].flagged, c.flagged);
        EXPECT_EQ(placement.cuts[1].secs, c.gaps[1].end);
        EXPECT_EQ(placement.cuts[1].flagged, c.flagged);
        EXPECT_TRUE(placement.cuts[2].flagged);
    }
}

TEST(PlaceCuts, TwoWideFindsBesideABoundaryThatLostItsGapStayGuesses) {
    // The second track is listed 35 s short: its boundary finds no gap, and the wider searches of
    // the next two boundaries find gaps a track apart that fits the fourth track's listing. Where
    // the pause of the first find lies within the wider search's reach of the boundary found
    // nowhere, that boundary may have lost its gap to it, and the listing be laid one boundary
    // off: both finds stay guesses. Out of that reach they vouch for each other.
    struct Case {
        const char* name;
        Durations durations;
        double lost_at;
        bool flagged;
    };
    for (const Case& c : {
             Case{"their gap within the lost boundary's reach",
                  {100.0, 50.0, 60.0, 70.0, 200.0},
                  150.0,
                  true},
             Case{"their gap out of its reach", {100.0, 20.0, 90.0, 70.0, 200.0}, 120.0, false},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(100.0), gap_at(185.0), gap_at(255.0)};
        const CutPlacement placement = place_cuts(0.0, 480.0, gaps, c.durations, {});
        EXPECT_EQ(positions(placement), (std::vector<double>{101.0, c.lost_at, 186.0, 256.0}));
        ASSERT_EQ(placement.cuts.size(), 4u);
        EXPECT_EQ(placement.cuts[1].doubts, (DoubtSet{Doubt::not_found}));
        for (const std::size_t i : {2u, 3u}) {
            EXPECT_EQ(placement.cuts[i].flagged, c.flagged);
            EXPECT_EQ(placement.cuts[i].doubts.has(Doubt::found_far), c.flagged);
        }
    }
}

TEST(PlaceCuts, ACutTakingTheNextBoundarysGapIsAGuessWhereThatBoundaryFindsNone) {
    // The second track is listed 22 s too long: its cut lands at the gap after the 18 s third
    // track, and the third boundary finds no gap anywhere. Where a gap lies unclaimed before that
    // cut, with the stretch from it to the cut about the third track's listed length and the
    // second track holding half its own before it, the listing fits the gaps one boundary on: the
    // cut is a guess. A gap parting off a stretch far longer than the third track is no such sign.
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool flagged;
    };
    for (const Case& c : {
             Case{"an unclaimed gap a third track before",
                  {gap_at(100.0), gap_at(186.0), gap_at(206.0)},
                  true},
             Case{"no gap before it", {gap_at(100.0), gap_at(206.0)}, false},
             Case{"an unclaimed gap twice that far",
                  {gap_at(100.0), gap_at(170.0), gap_at(206.0)},
                  false},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(0.0, 330.0, c.gaps, Durations{100.0, 108.0, 18.0, 104.0}, {});
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_EQ(placement.cuts[1].secs, 207.0);
        EXPECT_EQ(placement.cuts[1].flagged, c.flagged);
        EXPECT_TRUE(placement.cuts[2].flagged);
    }
}

TEST(PlaceCuts, ACutBesideATrackLeftAFractionOfItsLengthByADoubtfulCutIsAGuess) {
    // The second boundary finds no gap near where the listing puts it, and the wider search takes
    // one before the third boundary's deeper gap, which stands where the listing puts that one.
    // Where the third track between them keeps under a third of its listed 30 s, the wider find
    // may hold the third boundary's own gap and the third cut a pause of the fourth track: both
    // are guesses. Keeping more of it, the third cut stands by itself.
    struct Case {
        const char* name;
        double wide_find;
        bool flagged;
    };
    for (const Case& c : {
             Case{"8 s of the third track left", 224.0, true},
             Case{"14 s of it left", 218.0, false},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(100.0), gap_at(c.wide_find, 2.0, 20.0F),
                                    gap_at(232.0, 2.0, 30.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 335.0, gaps, Durations{100.0, 100.0, 30.0, 100.0}, {});
        EXPECT_EQ(positions(placement), (std::vector<double>{101.0, c.wide_find + 1.0, 233.0}));
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_TRUE(placement.cuts[1].doubts.has(Doubt::found_far));
        EXPECT_EQ(placement.cuts[2].flagged, c.flagged);
        EXPECT_EQ(placement.cuts[2].doubts.has(Doubt::short_beside_doubt), c.flagged);
        EXPECT_FALSE(placement.cuts[0].flagged);
    }
}

TEST(PlaceCuts, WorksOutOneMissingDurationFromTheSideLength) {
    const std::vector<Gap> gaps{gap_at(300.0), gap_at(500.0), gap_at(600.0)};
    const CutPlacement filled =
        place_cuts(0.0, 1000.0, gaps, Durations{300.0, std::nullopt, 100.0, 400.0}, {});
    EXPECT_EQ(positions(filled), (std::vector<double>{301.0, 501.0, 601.0}));
    EXPECT_TRUE(std::none_of(filled.cuts.begin(), filled.cuts.end(),
                             [](const PlacedCut& c) { return c.flagged; }));

    // The others already fill the side: nothing to work out, so the cuts are chosen among the
    // gaps without the listing. Of four gaps alike any three could be the cuts: they are guessed
    // and flagged.
    std::vector<Gap> more = gaps;
    more.insert(more.begin() + 1, gap_at(400.0));
    const CutPlacement guessed =
        place_cuts(0.0, 1000.0, more, Durations{300.0, std::nullopt, 300.0, 400.0}, {});
    ASSERT_EQ(guessed.cuts.size(), 3u);
    for (const PlacedCut& cut : guessed.cuts) {
        EXPECT_TRUE(cut.flagged);
        EXPECT_LE(cut.confidence, 0.25);
    }
}

TEST(PlaceCuts, KeepsLateAudioAfterALongGapOutOfTheSide) {
    const Durations durations{500.0, 500.0};
    struct Case {
        const char* name;
        Gap gap;
        double end_secs;
        bool hidden;
    };
    for (const Case& c : {
             Case{"5 s gap at 95% with 30 s after", {950.0, 955.0, 25}, 985.0, true},
             Case{"gap before 90% of the listed total", {850.0, 855.0, 25}, 885.0, false},
             Case{"gap of 3.9 s", {950.0, 953.9, 25}, 983.9, false},
             Case{"only 1.9 s after", {950.0, 955.0, 25}, 956.9, false},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(500.0), c.gap};
        const CutPlacement placement = place_cuts(0.0, c.end_secs, gaps, durations, {});
        if (c.hidden) {
            EXPECT_EQ(placement.hidden, (SecsRange{c.gap.end, c.end_secs}));
            EXPECT_EQ(placement.end_secs, c.gap.start);
        } else {
            EXPECT_FALSE(placement.hidden);
            EXPECT_EQ(placement.end_secs, c.end_secs);
        }
        ASSERT_EQ(placement.cuts.size(), 1u);
    }
}

TEST(PlaceCuts, HiddenAudioStartsAfterTheLongGapNearestTheListedEnd) {
    // Listed 300 + 300 s. A 4.2 s pause at 560 s lies late enough, but the listing ends the side
    // at 600 s, where a 15 s gap comes before the hidden track.
    const Durations durations{300.0, 300.0};
    const std::vector<Gap> gaps{gap_at(300.0), {560.0, 564.2, 25}, {600.0, 615.0, 25}};
    const CutPlacement placement = place_cuts(0.0, 700.0, gaps, durations, {});
    EXPECT_EQ(placement.hidden, (SecsRange{615.0, 700.0}));
    EXPECT_EQ(placement.end_secs, 600.0);
    ASSERT_EQ(placement.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 301.0);
    EXPECT_FALSE(placement.cuts[0].flagged);

    // A last track of 60 s in a listing of 1000 s: the 4 s gap before it lies past 90 % of the
    // listing, but it starts the last track, not hidden audio.
    const Durations short_last{940.0, 60.0};
    const CutPlacement last =
        place_cuts(0.0, 1004.0, std::vector<Gap>{{940.0, 944.0, 25}}, short_last, {});
    EXPECT_FALSE(last.hidden);
    EXPECT_EQ(last.end_secs, 1004.0);
    ASSERT_EQ(last.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(last.cuts[0].secs, 944.0);
    EXPECT_FALSE(last.cuts[0].flagged);
}

TEST(PlaceCuts, ALiveSideEndsTheListingWhereTheLastTrackReachesItsListedLength) {
    // Listed 200 + 200 + 50 s on a live side whose lengths leave out 10 s of applause after each
    // track: counted from the start the listing ends at 450 s, by a pause inside the last track.
    // The last track from its cut at 420 s reaches its listed length at a later long gap, and the
    // quiet music before that gap stays in it; a later gap where the track would run far longer
    // than listed ends nothing.
    struct Case {
        const char* name;
        Gap later;
        double end_secs;
        SecsRange hidden;
        double listing_end;
    };
    for (const Case& c : {
             Case{"a gap where the listed length ends",
                  {470.0, 480.0, 25.0F},
                  500.0,
                  {480.0, 500.0},
                  470.0},
             Case{"a gap far past the listed length",
                  {500.0, 510.0, 25.0F},
                  530.0,
                  {455.0, 530.0},
                  445.0},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            {200.0, 210.0, 25.0F}, {410.0, 420.0, 25.0F}, {445.0, 455.0, 25.0F}, c.later};
        const CutPlacement placement =
            place_cuts(0.0, c.end_secs, gaps, Durations{200.0, 200.0, 50.0}, {});
        EXPECT_EQ(placement.hidden, c.hidden);
        EXPECT_EQ(placement.end_secs, c.listing_end);
        EXPECT_EQ(positions(placement), (std::vector<double>{210.0, 420.0}));
    }
}

TEST(PlaceCuts, APauseLateInTheLastTrackIsNoGapBeforeHiddenAudio) {
    // Listed 300 + 300 s on a side of 605 s: a 7 s pause at 550 s lies late enough for hidden
    // audio, but without the 48 s after it the side would fall 50 s short of the listing, and
    // with them it is 5 s long.
    const Durations durations{300.0, 300.0};
    const std::vector<Gap> gaps{gap_at(300.0), {550.0, 557.0, 25}};
    const CutPlacement placement = place_cuts(0.0, 605.0, gaps, durations, {});
    EXPECT_FALSE(placement.hidden);
    EXPECT_EQ(placement.end_secs, 605.0);
    ASSERT_EQ(placement.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 301.0);
}

TEST(PlaceCuts, CountsTheListingFromOneEndWhenItLandsClearlyOnMoreGaps) {
    // A side whose length differs from the listed total by more than a speed error: spread over
    // the side, the listing puts every boundary on a faint dip inside a track, while counted from
    // the start (the last track's silent tail was trimmed as run-out) or from the end (lead-in
    // left before the first track) it lands on clear gaps: those are the cuts, and sure. Landing
    // on one more gap only may be chance: the spread listing stays, and so do its guesses.
    auto dip = [](double middle) { return gap_at(middle, 0.5, 14.0F); };
    struct Case {
        const char* name;
        double end_secs;
        Durations durations;
        std::vector<Gap> gaps;
        std::vector<double> secs;
        bool flagged;
    };
    for (const Case& c : {
             Case{"a last track's silent tail trimmed",
                  620.0,
                  {200.0, 250.0, 150.0, 80.0},
                  {dip(182.0), gap_at(200.0, 3.0), dip(410.0), gap_at(450.0, 3.0), dip(547.0),
                   gap_at(600.0, 3.0)},
                  {201.5, 451.5, 601.5},
                  false},
             Case{"lead-in left before the first track",
                  800.0,
                  {200.0, 250.0, 150.0, 100.0},
                  {dip(229.0), gap_at(300.0, 3.0), dip(514.0), gap_at(550.0, 3.0), dip(686.0),
                   gap_at(700.0, 3.0)},
                  {301.5, 551.5, 701.5},
                  false},
             Case{"one boundary only",
                  560.0,
                  {300.0, 300.0},
                  {dip(280.0), gap_at(300.0, 3.0)},
                  {280.25},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, c.end_secs, c.gaps, c.durations, {});
        EXPECT_EQ(positions(placement), c.secs);
        for (const PlacedCut& cut : placement.cuts) EXPECT_EQ(cut.flagged, c.flagged);
    }
}

TEST(PlaceCuts, DoubtsACutOnlyWhereAnotherWayOfLayingTheListingFitsAboutAsWell) {
    // Five tracks of 100 s on a side of 540 s: spread over the side the listing lands on four
    // clear gaps. Counted from the end it lands on two, one of them a gap 33 s from the first
    // boundary: that way fits the side far worse, so its other gap casts no doubt. When it lands
    // on as many gaps as the spread listing, three, the first cut is a guess.
    const Durations durations(5, 100.0);
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        bool first_flagged;
    };
    for (const Case& c : {
             Case{"counted from the end it fits far worse",
                  {gap_at(108.0), gap_at(141.0), gap_at(216.0), gap_at(324.0), gap_at(432.0)},
                  false},
             Case{"counted from the end it fits as well",
                  {gap_at(108.0), gap_at(141.0), gap_at(216.0), gap_at(241.0), gap_at(432.0)},
                  true},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(0.0, 540.0, c.gaps, durations, {});
        ASSERT_EQ(placement.cuts.size(), 4u);
        EXPECT_EQ(placement.cuts[0].secs, 109.0);
        EXPECT_EQ(placement.cuts[0].flagged, c.first_flagged);
    }
}

TEST(PlaceCuts, ASilentTailRunningIntoTheGapBeforeHiddenAudioEndsTheListing) {
    // The last track, listed 84 s, is 18 s of sound and a silence its listed length counts, which
    // runs on into the gap before a hidden track: the silence holds the listed end, so the
    // listing ends where it starts, early as that is, and the hidden track starts where its first
    // faint sound is heard.
    const Durations durations{250.0, 207.0, 84.0};
    const std::vector<Gap> gaps{
        gap_at(250.0, 3.0), gap_at(460.0, 3.0), {480.0, 558.0, 25.0F, false, 0.5}};
    const CutPlacement placement = place_cuts(0.0, 580.0, gaps, durations, {});
    EXPECT_EQ(placement.hidden, (SecsRange{557.5, 580.0}));
    EXPECT_EQ(placement.end_secs, 480.0);
    EXPECT_EQ(positions(placement), (std::vector<double>{251.5, 461.5}));
    for (const PlacedCut& cut : placement.cuts) EXPECT_FALSE(cut.flagged);

    // A silence inside the last track that ends before the listed end ends nothing.
    const std::vector<Gap> inside{gap_at(250.0, 3.0), gap_at(460.0, 3.0), {480.0, 520.0, 25.0F}};
    EXPECT_FALSE(place_cuts(0.0, 545.0, inside, durations, {}).hidden);
}

TEST(PlaceCuts, DoubtsTheLastCutWhenTheSoundAfterALongGapMayBeTheLastTrack) {
    // Listed 300 + 200 + 60 + 25 s, but the third track runs 80 s: the listing puts its end in a
    // short dip inside it, and a 7 s gap late in the side ends the listed tracks there. The sound
    // after that gap, about as long as the last listed track, may be that track, and the long gap
    // the last boundary: a dip staying above the groove noise is then a guess. A gap down to the
    // noise, sound after the long gap far longer than the last track, or a long gap not much
    // longer than the dip leave the cut sure.
    struct Case {
        const char* name;
        Gap last;
        double end_secs;
        bool flagged;
    };
    for (const Case& c : {
             Case{"a dip above the noise", quiet_gap(554.0, 555.7, -43.3F, -30.0F, -24.0F), 610.0,
                  true},
             Case{"a gap down to the noise", quiet_gap(554.0, 555.7, -47.2F, -30.0F, -24.0F), 610.0,
                  false},
             Case{"sound after the long gap far longer than the last track",
                  quiet_gap(554.0, 555.7, -43.3F, -30.0F, -24.0F), 660.0, false},
             Case{"a long gap not much longer than the dip",
                  quiet_gap(552.0, 555.7, -43.3F, -30.0F, -24.0F), 610.0, false},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(300.0), gap_at(500.0), c.last, {580.0, 587.0, 25.0F}};
        const CutPlacement placement =
            place_cuts(0.0, c.end_secs, gaps, Durations{300.0, 200.0, 60.0, 25.0}, {});
        EXPECT_EQ(placement.hidden, (SecsRange{587.0, c.end_secs}));
        EXPECT_EQ(positions(placement), (std::vector<double>{301.0, 501.0, 555.7}));
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_FALSE(placement.cuts[0].flagged);
        EXPECT_FALSE(placement.cuts[1].flagged);
        EXPECT_EQ(placement.cuts[2].flagged, c.flagged);
    }
}

TEST(PlaceCuts, ALiveSidesLastTrackAfterALongApplauseGapIsNoHiddenAudio) {
    // A live side of five tracks whose listed lengths leave out the applause between them (the
    // second is also listed 21 s short). The applause before the last track is a silence of
    // 4.5 s late in the listing, long enough to start hidden audio; but the sound after it is as
    // long as the last listed track, and the listing laid over the whole side lands near gaps at
    // three boundaries where laid up to that silence it lands at one: the sound is the last
    // track, and every cut lands at its applause. Sound after it far longer or shorter than the
    // last track is hidden audio, and the listing, laid a boundary off, leaves only guesses.
    const std::vector<Gap> gaps{over_noise(64.0, 64.5, 25.0F, -15.0F, -34.0F, -44.0F, 3.0F),
                                over_noise(69.0, 70.0, 24.0F, -34.0F, -11.0F, -41.0F, 7.0F),
                                over_noise(141.5, 142.5, 22.0F, -19.0F, -34.0F, -43.0F, 4.0F),
                                over_noise(145.0, 147.0, 25.0F, -34.0F, -14.0F, -40.0F, 7.5F),
                                over_noise(206.5, 207.5, 27.0F, -16.0F, -35.0F, -44.0F, 3.5F),
                                over_noise(210.5, 212.5, 18.0F, -35.0F, -21.0F, -41.0F, 7.0F),
                                over_noise(284.0, 288.5, 21.0F, -18.0F, -20.0F, -40.0F, 7.5F)};
    const Durations durations{62.0, 51.0, 60.0, 73.0, 64.0};
    const CutPlacement live = place_cuts(4.0, 352.0, gaps, durations, {});
    EXPECT_FALSE(live.hidden);
    EXPECT_EQ(live.end_secs, 352.0);
    EXPECT_EQ(positions(live), (std::vector<double>{70.0, 147.0, 207.5, 288.5}));
    for (const PlacedCut& cut : live.cuts) EXPECT_FALSE(cut.flagged);

    for (const double end_secs : {400.0, 330.0}) {
        SCOPED_TRACE(end_secs);
        const CutPlacement hidden = place_cuts(4.0, end_secs, gaps, durations, {});
        EXPECT_EQ(hidden.hidden, (SecsRange{288.5, end_secs}));
        ASSERT_EQ(hidden.cuts.size(), 4u);
        EXPECT_EQ(hidden.cuts[1].doubts, (DoubtSet{Doubt::not_found}));
        for (const std::size_t i : {1u, 2u, 3u}) EXPECT_TRUE(hidden.cuts[i].flagged);
    }
}

TEST(PlaceCuts, WithoutDurationsChoosesTheStrongGapsAndFlagsDoubtfulOnes) {
    // Three tracks, five candidates: the two long deep gaps win over three faint ones, so clearly
    // that the cuts need no listing to be sure.
    std::vector<Gap> gaps{{100.0, 100.5, 5.0F},
                          {299.0, 302.0, 25.0F},
                          {450.0, 450.6, 6.0F},
                          {598.0, 601.0, 25.0F},
                          {800.0, 800.5, 4.0F}};
    CutPlacement placement =
        place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
    EXPECT_EQ(placement.cuts,
              (std::vector<PlacedCut>{{302.0, 1.0, false, {}}, {601.0, 1.0, false, {}}}));
    EXPECT_FALSE(placement.hidden);

    // A third gap as strong as the two: any two of them could be the cuts, so all are flagged.
    gaps[2] = {449.0, 452.0, 25.0F};
    placement = place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
    ASSERT_EQ(placement.cuts.size(), 2u);
    for (const PlacedCut& cut : placement.cuts) {
        EXPECT_TRUE(cut.flagged);
        EXPECT_EQ(cut.confidence, 0.25);
    }
    // A gap as strong as the second, 22 s after it: the second cut could be at either, the first
    // can only be where it is.
    gaps[2] = {620.0, 623.0, 25.0F};
    std::sort(gaps.begin(), gaps.end(),
              [](const Gap& a, const Gap& b) { return a.start < b.start; });
    placement = place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
    EXPECT_EQ(placement.cuts, (std::vector<PlacedCut>{{302.0, 1.0, false, {}},
                                                      {601.0, 0.25, true, {Doubt::uncounted}}}));
}

TEST(PlaceCuts, WithoutDurationsTwoTracksAreCutSurelyOnlyAtAGapThatStandsOutByItself) {
    // Two tracks: a long deep pause halfway through the side, and a gap near its end before a
    // short last piece. Track lengths near the side's half favour the pause, but a side of two
    // is as often a long piece and a short one: the cut is sure only where its gap alone stands
    // clearly above the other.
    struct Case {
        const char* name;
        Gap late;
        bool sure;
    };
    for (const Case& c : {Case{"a gap nearly as strong near the end", {244.7, 247.3, 17.4F}, false},
                          Case{"a short faint dip near the end", {244.7, 245.3, 8.0F}, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{{121.8, 125.3, 25.7F}, c.late};
        const CutPlacement placement =
            place_cuts(0.0, 270.0, gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 125.3);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsACutPassingOverAMuchLongerDipIsAGuess) {
    // Two tracks: a 2.5 s silence in the first track's quiet ending, and after it a long gap whose
    // noise stays over the groove noise with louder sound on both sides, which reads as a dip
    // inside loud music and takes no cut. Faint sound through the gap between two tracks, such as
    // the sparse last notes of one, reads so too: where that dip lasts much longer than the
    // silence cut at, it is as likely the boundary, and the cut is a guess. A dip not much longer
    // leaves the cut sure.
    struct Case {
        const char* name;
        double dip_end;
        bool sure;
    };
    for (const Case& c : {Case{"a dip seven times as long", 198.0, false},
                          Case{"a dip under twice as long", 184.5, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            over_noise(174.5, 177.0, 20.0F, -36.0F, -26.0F, -53.0F, 1.0F),
            over_noise(180.5, c.dip_end, 20.0F, -27.0F, -34.0F, -50.0F, 4.7F)};
        const CutPlacement placement =
            place_cuts(0.0, 415.0, gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 177.0);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
        EXPECT_EQ(placement.cuts[0].doubts.has(Doubt::uncounted), !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsTwoTracksAreCutSurelyOnlyAboveEveryPauseOfTwoSilences) {
    // Two tracks: a deep 3.5 s silence between music of different levels, and late in the side a
    // short silence as loud music stops, 3.3 s of sound 26 dB under it, and a faint dip before
    // the next music: one pause, as applause parts a live record's tracks. Judged as one gap it
    // comes within 6 dB of the deep silence, so the cut there is a guess; a lone silence where
    // that pause stood leaves it sure.
    struct Case {
        const char* name;
        std::vector<Gap> late;
        bool sure;
    };
    for (const Case& c : {
             Case{"a pause of two silences",
                  {silence(165.0, 165.5, 25.9F, -12.0F, -38.0F),
                   silence(168.8, 169.1, 8.6F, -38.0F, -30.5F)},
                  false},
             Case{"its first silence alone", {silence(165.0, 165.5, 25.9F, -12.0F, -38.0F)}, true},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps{silence(82.0, 85.5, 30.7F, -21.8F, -17.6F)};
        std::ranges::copy(c.late, std::back_inserter(gaps));
        const CutPlacement placement =
            place_cuts(0.0, 230.0, gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 85.5);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsTrustsAsManyClearGapsAsBoundariesBetweenDifferentSound) {
    // Four tracks and exactly three gaps: each gap is a cut. Long gaps that stand out between
    // sound of clearly different levels make them sure, as sure as a best path's clear cuts among
    // more candidates. A gap with sound of one level on either side may be a pause inside a track,
    // with a segue leaving the missing gap elsewhere, and one that barely stands out may be a dip:
    // then only the cuts counted from either end across clear gaps are sure, and none across a
    // stretch long enough to hide the missing boundary. A long late gap may end the tracks before
    // unlisted audio: it leaves every cut a guess.
    auto part = [](double middle, double length, float depth, float before_db, float after_db) {
        return silence(middle - length / 2.0, middle + length / 2.0, depth, before_db, after_db);
    };
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        std::vector<bool> sure;
    };
    for (const Case& c : {
             Case{"long deep gaps between different sound",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F), part(500.0, 6.0, 35.0F, -31.0F, -22.0F),
                   part(750.0, 3.0, 30.0F, -24.0F, -19.0F)},
                  {true, true, true}},
             Case{"a pause inside a track, and a long last stretch that may hide a segue",
                  {part(250.0, 2.3, 32.0F, -31.0F, -22.1F), part(330.0, 3.5, 37.0F, -22.5F, -22.7F),
                   part(405.0, 2.5, 28.0F, -30.2F, -23.0F)},
                  {true, false, false}},
             Case{"sound unheard on either side",
                  {gap_at(250.0, 2.0), gap_at(500.0, 6.0, 35.0F), gap_at(750.0, 3.0, 30.0F)},
                  {false, false, false}},
             Case{"a sub-second dip",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F), part(500.0, 0.6, 35.0F, -31.0F, -22.0F),
                   part(750.0, 3.0, 25.0F, -24.0F, -19.0F)},
                  {true, false, true}},
             Case{"a shallow gap",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F), part(500.0, 3.0, 8.0F, -31.0F, -22.0F),
                   part(750.0, 3.0, 25.0F, -24.0F, -19.0F)},
                  {true, false, true}},
             Case{"a shallow gap after a long first stretch",
                  {part(450.0, 2.0, 25.0F, -20.0F, -26.0F), part(600.0, 3.0, 8.0F, -31.0F, -22.0F),
                   part(800.0, 3.0, 25.0F, -24.0F, -19.0F)},
                  {false, false, true}},
             Case{"a long gap late in the side",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F), part(500.0, 3.0, 25.0F, -31.0F, -22.0F),
                   part(937.5, 15.0, 30.0F, -24.0F, -19.0F)},
                  {false, false, false}},
             Case{"a gap the next track may open inside before its end",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F),
                   ending_uncertain(part(500.0, 6.0, 35.0F, -31.0F, -22.0F)),
                   part(750.0, 3.0, 30.0F, -24.0F, -19.0F)},
                  {true, false, true}},
             Case{"a cut inside a fade-in whose start was not found",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F),
                   inside_fade_in(part(500.0, 6.0, 35.0F, -31.0F, -22.0F)),
                   part(750.0, 3.0, 30.0F, -24.0F, -19.0F)},
                  {true, false, true}},
             Case{"a cut at a lone faint note long before its track",
                  {part(250.0, 2.0, 25.0F, -20.0F, -26.0F),
                   at_lone_note(part(500.0, 6.0, 35.0F, -31.0F, -22.0F)),
                   part(750.0, 3.0, 30.0F, -24.0F, -19.0F)},
                  {true, false, true}},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(0.0, 1000.0, c.gaps, Durations(4, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const PlacedCut& cut = placement.cuts[i];
            EXPECT_EQ(cut.secs, c.gaps[i].end);
            EXPECT_EQ(cut.flagged, !c.sure[i]);
            EXPECT_EQ(cut.confidence, (c.sure[i] ? 1.0 : 0.25) * depth_factor(c.gaps[i]));
            EXPECT_EQ(cut.doubts.has(Doubt::end_uncertain), c.gaps[i].end_uncertain);
            EXPECT_EQ(cut.doubts.has(Doubt::in_fade_in), c.gaps[i].in_fade_in);
            EXPECT_EQ(cut.doubts.has(Doubt::lone_note), c.gaps[i].lone_note);
        }
    }
}

// A gap with the sound before and after it heard at these levels and stereo widths.
Gap heard_gap(double middle, double length, float before_db, float after_db,
              std::optional<float> before_width_db, std::optional<float> after_width_db) {
    Gap gap = silence(middle - length / 2.0, middle + length / 2.0, 30.0F, before_db, after_db);
    gap.before_width_db = before_width_db;
    gap.after_width_db = after_width_db;
    return gap;
}

TEST(PlaceCuts, WithoutDurationsJudgesTheSoundAroundAsManyGapsAsBoundariesByLevelAndWidth) {
    // Four tracks and exactly three gaps, the first and last between clearly different sound, and
    // sure counted from either end. The middle gap decides whether its own cut is sure: sound of
    // one level may still be two tracks mixed to other stereo widths; stereo sound of one width,
    // even a few dB apart in level, may be one piece pausing. Mono sound has the groove noise's
    // width, which tells nothing.
    struct Case {
        const char* name;
        float before_db;
        float after_db;
        std::optional<float> before_width_db;
        std::optional<float> after_width_db;
        bool sure;
    };
    for (const Case& c : {
             Case{"levels apart, widths unknown", -20.0F, -23.0F, std::nullopt, std::nullopt, true},
             Case{"one level, widths unknown", -20.0F, -21.0F, std::nullopt, std::nullopt, false},
             Case{"one level, widths apart", -20.0F, -21.0F, -4.0F, -9.5F, true},
             Case{"one level, one width", -20.0F, -21.0F, -4.0F, -5.0F, false},
             Case{"levels a little apart, one stereo width", -20.0F, -23.0F, -4.0F, -5.5F, false},
             Case{"levels clearly apart, one stereo width", -20.0F, -24.0F, -4.0F, -5.5F, true},
             Case{"levels a little apart, mono", -20.0F, -23.0F, -50.0F, -49.0F, true},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            heard_gap(250.0, 2.0, -20.0F, -26.0F, -6.0F, -6.0F),
            heard_gap(500.0, 2.5, c.before_db, c.after_db, c.before_width_db, c.after_width_db),
            heard_gap(750.0, 3.0, -24.0F, -19.0F, std::nullopt, std::nullopt)};
        const CutPlacement placement =
            place_cuts(0.0, 1000.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const bool sure = i != 1 || c.sure;
            EXPECT_EQ(placement.cuts[i].flagged, !sure);
            EXPECT_EQ(placement.cuts[i].confidence, sure ? 1.0 : 0.25);
        }
    }
}

TEST(PlaceCuts, WithoutDurationsNoRivalPathCutsWhereOnePieceResumes) {
    // Four tracks, four candidates: the best path cuts at the first three gaps. The path that
    // moves every cut one gap on, to end the side with two short tracks, scores a little less; its
    // last cut is a pause inside the last track, heard as one piece on both sides (one stereo
    // width, levels close), so it is no rival and the three cuts are sure. Heard as two kinds of
    // sound, or unheard, the pause stays a rival and every cut a guess. A cut the best path puts
    // at such a pause is judged against every path.
    auto candidates = [](Gap pause) {
        return std::vector<Gap>{heard_gap(246.0, 3.3, -31.0F, -28.0F, -15.5F, -9.5F),
                                heard_gap(393.0, 6.4, -25.5F, -31.5F, -5.5F, -22.5F),
                                silence(400.0, 491.0, 21.0F, -34.5F, -27.5F), pause};
    };
    struct Case {
        const char* name;
        Gap pause;
        bool sure;
    };
    for (const Case& c : {
             Case{"one piece resuming", heard_gap(556.4, 2.5, -19.5F, -16.5F, -4.5F, -6.0F), true},
             Case{"two widths", heard_gap(556.4, 2.5, -19.5F, -16.5F, -4.5F, -9.0F), false},
             Case{"unheard", gap_at(556.4, 2.5, 33.0F), false},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement = place_cuts(5.0, 621.0, candidates(c.pause),
                                                  Durations(4, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), (std::vector<double>{247.65, 396.2, 491.0}));
        for (const PlacedCut& cut : placement.cuts) EXPECT_EQ(cut.flagged, !c.sure);
    }

    // Two tracks and two candidates, each heard as one piece on both sides: the best path's cut at
    // the longer is measured against the path cutting at the other, which is close.
    const std::vector<Gap> two{heard_gap(113.9, 1.4, -24.7F, -27.7F, -6.6F, -4.8F),
                               heard_gap(179.4, 2.5, -19.6F, -16.4F, -4.6F, -6.0F)};
    const CutPlacement placement =
        place_cuts(4.5, 244.0, two, Durations(2, std::nullopt), PlacementOptions{});
    ASSERT_EQ(placement.cuts.size(), 1u);
    EXPECT_TRUE(placement.cuts[0].flagged);
}

TEST(PlaceCuts, WithoutDurationsTakesTheSilencesAroundApplauseForOnePause) {
    // A live side of three tracks: applause between the silences at each boundary. A path cutting
    // at the other silence of a pause parts the same tracks, so it is no rival; with music between
    // the silences it is, and the cuts stay guesses.
    for (const float between_db : {kApplauseDb, -21.0F}) {
        SCOPED_TRACE(between_db);
        const std::vector<Gap> gaps{silence(297.0, 299.0, 20.0F, kMusicDb, between_db),
                                    silence(303.0, 304.5, 20.0F, between_db, kMusicDb),
                                    silence(597.0, 599.0, 20.0F, kMusicDb, between_db),
                                    silence(603.0, 604.5, 20.0F, between_db, kMusicDb)};
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), (std::vector<double>{299.0, 599.0}));
        for (const PlacedCut& cut : placement.cuts) {
            EXPECT_EQ(cut.flagged, between_db != kApplauseDb);
        }
    }
}

// Judging the path's cuts takes one more search per cut: among very many candidates they stay
// guesses, however clear.
TEST(PlaceCuts, WithoutDurationsJudgesCutsOnlyAmongFewCandidates) {
    std::vector<Gap> gaps{{100.0, 100.5, 5.0F}, {299.0, 302.0, 25.0F}, {598.0, 601.0, 25.0F}};
    EXPECT_EQ(place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{}).cuts,
              (std::vector<PlacedCut>{{302.0, 1.0, false, {}}, {601.0, 1.0, false, {}}}));
    for (int i = 0; i < 60; ++i) gaps.push_back({700.0 + 2.0 * i, 700.5 + 2.0 * i, 4.0F});
    EXPECT_EQ(place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{}).cuts,
              (std::vector<PlacedCut>{{302.0, 0.25, true, {Doubt::uncounted}},
                                      {601.0, 0.25, true, {Doubt::uncounted}}}));
}

TEST(PlaceCuts, WithoutDurationsALongLateGapBeforeAShortPieceEndsTheTracks) {
    // Three tracks, and a long silence late in the side with sound after it: the listed tracks
    // may end there, with hidden audio after. Where that sound is too short for a track of the
    // side, or the silence is as long as one a hidden piece follows, they do: the second cut goes
    // to the faint gap at 400 s, and the piece stays with the last track. The whole side's count
    // would cut at the long silence instead, so that cut is a guess. A piece long enough for a
    // track after a silence a pause between tracks may last is the last track, and the cut at the
    // silence a guess as the tracks may still end there.
    struct Case {
        const char* name;
        double long_gap_middle;
        double long_gap_length;
        double second_cut;
    };
    for (const Case& c : {Case{"a 53 s piece after a 15 s silence", 639.5, 15.0, 400.3},
                          Case{"a 65 s piece after it", 627.5, 15.0, 400.3},
                          Case{"a 65 s piece after a 7 s silence", 631.5, 7.0, 635.0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(200.0, 3.0, 30.0F), gap_at(400.0, 0.6, 10.0F),
                                    gap_at(c.long_gap_middle, c.long_gap_length, 30.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 700.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 2u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 201.5);
        EXPECT_NEAR(placement.cuts[1].secs, c.second_cut, 1e-9);
        EXPECT_TRUE(placement.cuts[1].flagged);
        EXPECT_FALSE(placement.hidden);
    }
}

TEST(PlaceCuts, WithoutDurationsShortTracksEndAtALongSilenceBeforeAPiece) {
    // Two tracks of about a minute, and a long silence late in the side before a piece of 22-27 s:
    // a third of the side's average track, yet a silence this long is what a hidden piece follows,
    // so the tracks end there and the cut goes to the gap between them. The count over the whole
    // side cuts at the long silence instead: a guess. A long silence before a piece as long as a
    // track, and a short closing track after an ordinary gap, keep sure cuts.
    const Gap between = silence(64.34, 67.60, 33.1F, -14.7F, -25.5F);
    const Gap pause = silence(64.34, 65.34, 12.0F, -14.7F, -14.7F);
    struct Case {
        const char* name;
        double end_secs;
        std::vector<Gap> gaps;
        double cut;
        std::optional<Doubt> doubt;
    };
    for (const Case& c : {
             Case{"a 9.8 s silence before a 22 s piece",
                  142.38,
                  {silence(28.97, 33.91, 24.5F, -18.2F, -12.0F),
                   silence(110.70, 120.49, 30.3F, -11.3F, -17.8F)},
                  33.91,
                  Doubt::ending_elsewhere},
             Case{"a 15.7 s silence before a 27 s piece",
                  161.41,
                  {between, silence(118.76, 134.45, 33.8F, -21.8F, -19.6F)},
                  67.60,
                  Doubt::ending_elsewhere},
             Case{"a long silence before a piece as long as a track",
                  194.45,
                  {between, silence(118.76, 134.45, 33.8F, -21.8F, -19.6F)},
                  134.45,
                  std::nullopt},
             Case{"a short closing track after an ordinary gap",
                  161.41,
                  {pause, silence(131.45, 134.45, 33.8F, -21.8F, -19.6F)},
                  134.45,
                  std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(2.05, c.end_secs, c.gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_DOUBLE_EQ(placement.cuts[0].secs, c.cut);
        EXPECT_EQ(placement.cuts[0].flagged, c.doubt.has_value());
        if (c.doubt) {
            EXPECT_TRUE(placement.cuts[0].doubts.has(*c.doubt));
        }
        EXPECT_FALSE(placement.hidden);
    }
}

TEST(PlaceCuts, WithoutDurationsACutIsSureOnlyAtTheSameCountWhereverTheTracksEnd) {
    // Three tracks and a long silence late in the side before a hidden piece, too short for a
    // track: the tracks end at that silence, so the pause at 228 s is the first cut and the
    // fade-out at 353.8 s the second. The best path over the whole side takes the two longest
    // gaps, with the fade-out first: the same cut at another count parts other tracks, so both
    // are guesses.
    const std::vector<Gap> gaps{silence(97.35, 100.11, 15.0F, -34.5F, -26.3F),
                                silence(224.61, 228.12, 34.6F, -13.5F, -18.0F),
                                silence(341.10, 353.76, 25.0F, -35.1F, -17.9F),
                                silence(423.87, 441.83, 30.4F, -16.9F, -22.0F)};
    const CutPlacement placement =
        place_cuts(1.91, 459.78, gaps, Durations(3, std::nullopt), PlacementOptions{});
    EXPECT_EQ(positions(placement), (std::vector<double>{228.12, 353.76}));
    ASSERT_EQ(placement.cuts.size(), 2u);
    EXPECT_TRUE(placement.cuts[0].flagged);
    EXPECT_TRUE(placement.cuts[1].flagged);
}

TEST(PlaceCuts, WithoutDurationsAPauseOfOnePieceIsAGuessBesideAClearGap) {
    // Four tracks: the best path takes a long pause with sound of one level on both sides, since
    // it fits the side's track lengths better than the short gap between two kinds of sound that
    // the next best path takes for that boundary. That gap stands out by itself, so the pause is
    // no sure boundary. Beside a gap that barely stands out, the pause stays sure.
    struct Case {
        const char* name;
        float rival_depth;
        bool sure;
    };
    for (const Case& c : {Case{"beside a clear gap", 17.9F, false},
                          Case{"beside a dip that barely stands out", 12.0F, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(45.50, 48.44, 30.9F, -11.7F, -18.7F),
                                    silence(122.65, 123.89, c.rival_depth, -25.7F, -32.3F),
                                    silence(215.85, 219.37, 36.7F, -10.7F, -9.5F),
                                    silence(308.00, 314.88, 15.6F, -23.2F, -32.1F)};
        const CutPlacement placement =
            place_cuts(0.0, 410.86, gaps, Durations(4, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), (std::vector<double>{48.44, 219.37, 314.88}));
        ASSERT_EQ(placement.cuts.size(), 3u);
        EXPECT_FALSE(placement.cuts[0].flagged);
        EXPECT_EQ(placement.cuts[1].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsAPauseOfOnePieceWeighsLessThanTheGapBeforeIt) {
    // Three tracks: a clear gap parts the last two; the first boundary is a gap between two kinds
    // of sound, a few seconds before a longer, deeper silence. With one piece's sound on both
    // sides that silence is a pause early in the next track, and the gap before it is cut; with
    // two kinds of sound around it, it is the stronger gap.
    struct Case {
        const char* name;
        float after_pause_db;
        double first_cut;
    };
    for (const Case& c : {Case{"one piece around the silence", -14.5F, 200.75},
                          Case{"two kinds of sound around it", -30.0F, 209.7}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(199.25, 200.75, 18.0F, -34.0F, -15.0F),
                                    silence(208.0, 209.7, 33.0F, -15.0F, c.after_pause_db),
                                    silence(398.5, 401.5, 30.0F, -20.0F, -26.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 600.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), (std::vector<double>{c.first_cut, 401.5}));
    }
}

TEST(PlaceCuts, WithoutDurationsACutAfterAGuessIsAGuessToo) {
    // Which boundary a cut is, is the count of cuts before it. A guess among gaps before a cut
    // may be a pause inside a track, with a boundary hidden by a segue or a faint gap further on:
    // then the cut is one boundary off, however clearly its own gap stands out. Guesses after
    // clear cuts leave those sure. Counted from the side's end, clear cuts after a guess are sure
    // too, unless a stretch after them far longer than the side's tracks may hide a boundary.
    struct Case {
        const char* name;
        std::size_t tracks;
        std::vector<Gap> gaps;
        std::vector<bool> sure;
    };
    for (const Case& c : {
             Case{"two gaps alike for the first boundary",
                  3,
                  {gap_at(300.5, 3.0), gap_at(321.5, 3.0), gap_at(599.5, 3.0)},
                  {false, true}},
             Case{"two gaps alike for the first boundary, a long stretch after the last",
                  4,
                  {gap_at(150.5, 3.0), gap_at(171.5, 3.0), gap_at(299.5, 3.0), gap_at(419.5, 3.0)},
                  {false, false, false}},
             Case{"two gaps alike for the last boundary",
                  3,
                  {gap_at(300.5, 3.0), gap_at(599.5, 3.0), gap_at(621.5, 3.0)},
                  {true, false}},
             Case{"pauses inside one track before a clear gap, segues after it",
                  6,
                  {silence(198.0, 201.0, 25.0F, -30.0F, -22.0F),
                   silence(300.0, 302.0, 18.0F, -34.0F, -31.0F),
                   silence(315.0, 317.0, 18.0F, -34.0F, -31.0F),
                   silence(330.0, 332.0, 18.0F, -34.0F, -31.0F),
                   silence(345.0, 349.0, 19.0F, -36.0F, -27.0F),
                   silence(537.0, 540.0, 26.0F, -38.0F, -22.0F)},
                  {true, false, false, false, false}},
         }) {
        SCOPED_TRACE(c.name);
        const CutPlacement placement =
            place_cuts(0.0, 900.0, c.gaps, Durations(c.tracks, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), c.sure.size());
        for (std::size_t i = 0; i < c.sure.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placement.cuts[i].flagged, !c.sure[i]);
        }
    }
}

TEST(PlaceCuts, WithoutDurationsALongStretchAGapWouldPartIsNoSureCount) {
    // Five tracks: the path passes over a short silence with sound of one level on both sides
    // and takes for its first cut a clear gap 1.75 times the side's average track in. Where that
    // silence parts the stretch into two tracks of plausible length, the stretch may hold two,
    // and the cuts counted from the start after it may each be one boundary off. Near the start,
    // it parts off no track, and the count holds.
    struct Case {
        const char* name;
        double skipped_start;
        std::vector<bool> sure;
    };
    for (const Case& c : {Case{"a silence parting the stretch", 93.95, {false, false}},
                          Case{"a silence near the start", 8.95, {true, true}}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            over_noise(c.skipped_start, c.skipped_start + 1.33, 19.0F, -21.9F, -23.5F, -42.4F,
                       2.6F),
            over_noise(288.08, 291.66, 22.8F, -21.8F, -21.2F, -44.3F, 0.7F, -9.5F, -5.9F),
            over_noise(399.20, 403.59, 26.3F, -21.3F, -15.6F, -44.1F, 0.8F, -6.2F, -2.5F),
            over_noise(522.51, 525.03, 34.6F, -9.6F, -9.9F, -44.4F, 0.5F, -10.5F, -8.0F),
            over_noise(645.17, 646.32, 14.4F, -29.6F, -25.1F, -42.7F, 2.2F),
            over_noise(707.66, 708.16, 9.9F, -29.2F, -30.4F, -39.8F, 5.1F),
            over_noise(715.60, 718.46, 12.6F, -30.3F, -26.8F, -41.9F, 3.0F),
            over_noise(726.41, 726.69, 11.3F, -27.7F, -30.8F, -41.2F, 3.7F),
            over_noise(797.44, 800.61, 15.4F, -26.9F, -29.2F, -42.4F, 2.5F)};
        const CutPlacement placement =
            place_cuts(0.0, 831.89, gaps, Durations(5, std::nullopt), PlacementOptions{});
        ASSERT_EQ(positions(placement), (std::vector<double>{291.66, 403.59, 525.03, 718.46}));
        for (std::size_t i = 0; i < c.sure.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(placement.cuts[i].flagged, !c.sure[i]);
        }
    }
}

TEST(PlaceCuts, WithoutDurationsAFaintSilenceOfAPauseIsAGuessBesideItsQuietOne) {
    // Six tracks. Near the fourth boundary lie two silences 3.6 s apart, with sound between them
    // as quiet as the music before the first: one pause by the levels. The path takes the second,
    // which keeps faint sound 3.6 dB over the groove noise, where the first goes down to it. The
    // sound between may be the next track's quiet start, and the first silence the boundary.
    // Where the first keeps faint sound as well, neither silence is the likelier boundary.
    struct Case {
        const char* name;
        float first_above_floor_db;
        bool sure;
    };
    for (const Case& c : {Case{"the first silence down to the groove noise", 1.4F, false},
                          Case{"both silences faint", 3.4F, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            over_noise(78.73, 83.82, 18.0F, -28.0F, -30.4F, -47.1F, 1.1F, -0.4F, -0.6F),
            over_noise(157.19, 161.14, 17.4F, -25.8F, -31.8F, -47.9F, 0.3F, -0.6F, -2.7F),
            over_noise(178.47, 249.16, 15.0F, -34.1F, -35.4F, -47.8F, 0.4F),
            over_noise(250.37, 251.02, 9.6F, -35.9F, -32.8F, -43.6F, 4.6F),
            over_noise(251.24, 251.89, 11.2F, -35.4F, -30.8F, -45.4F, 2.8F),
            over_noise(252.45, 252.81, 10.0F, -33.8F, -30.2F, -43.0F, 5.2F),
            over_noise(253.44, 254.65, 14.6F, -30.8F, -31.3F, -45.7F, 2.5F),
            over_noise(254.95, 255.55, 10.6F, -29.6F, -32.6F, -42.6F, 5.6F),
            over_noise(452.28, 454.89, 15.0F, -33.1F, -34.2F, -46.8F, c.first_above_floor_db, 4.1F,
                       -1.8F),
            over_noise(458.46, 460.83, 20.8F, -36.0F, -20.9F, -44.6F, 3.6F, -1.6F, -1.1F),
            over_noise(613.52, 614.11, 14.0F, -34.2F, -21.0F, -39.9F, 8.3F),
            over_noise(619.52, 632.93, 25.9F, -34.4F, -17.8F, -47.3F, 0.9F, -1.0F, -8.3F)};
        const CutPlacement placement =
            place_cuts(6.72, 714.61, gaps, Durations(6, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 5u);
        EXPECT_EQ(placement.cuts[3].secs, 460.83);
        EXPECT_EQ(placement.cuts[3].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsAGapPartingOffNoTrackIsAGuess) {
    // Five tracks, four gaps, each clear by itself. The first lies 4.4 s into the side: a pause
    // in the first track's quiet opening, while a segue hides a boundary further on. A stretch so
    // short holds no track, so that cut is a guess. Thirty seconds in, it may part off a short
    // interlude, and every cut stays sure.
    struct Case {
        const char* name;
        double first_start;
        bool first_sure;
    };
    for (const Case& c :
         {Case{"4.4 s into the side", 649.20, false}, Case{"30 s into the side", 675.00, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{
            over_noise(c.first_start, c.first_start + 1.69, 26.4F, -36.4F, -29.9F, -58.2F, 2.4F,
                       1.1F, 2.1F),
            over_noise(886.64, 891.72, 31.3F, -24.1F, -30.3F, -59.8F, 0.7F, -4.3F, -1.6F),
            over_noise(1046.61, 1050.33, 24.2F, -34.6F, -38.3F, -59.7F, 0.9F),
            over_noise(1133.20, 1136.26, 31.2F, -36.6F, -27.1F, -60.0F, 0.6F, -32.9F, 4.0F)};
        const CutPlacement placement =
            place_cuts(646.38, 1261.08, gaps, Durations(5, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 4u);
        EXPECT_EQ(placement.cuts[0].flagged, !c.first_sure);
        for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(placement.cuts[i].flagged) << i;
    }
}

TEST(PlaceCuts, WithoutDurationsALiveSideIsCutAtItsApplause) {
    // Four tracks of a live record, applause parting its boundaries, and a deep gap between music
    // on both sides. Every boundary of a live record is applauded, so that gap is a pause inside a
    // track: the cuts go to the applause while a pause is left for every boundary. With one
    // boundary unapplauded the path cuts at the gap, as a guess: the boundary may be hidden
    // elsewhere. A gap bordering the applause is as sure as any.
    auto applause = [](double at) {
        return std::vector<Gap>{silence(at - 2.0, at, 20.0F, kMusicDb, kApplauseDb),
                                silence(at + 5.0, at + 7.0, 20.0F, kApplauseDb, kMusicDb)};
    };
    struct Case {
        const char* name;
        std::vector<double> applauded;
        float after_gap_db;
        std::vector<double> cuts;  // at the applause: where its pause starts
        std::vector<bool> sure;
    };
    for (const Case& c : {
             Case{"applause at every boundary",
                  {200.0, 450.0, 750.0},
                  -18.0F,
                  {200.0, 450.0, 750.0},
                  {true, true, true}},
             Case{"no applause left for the last boundary",
                  {200.0, 450.0},
                  -18.0F,
                  {200.0, 450.0, 603.0},
                  {true, true, false}},
             Case{"applause after the gap",
                  {200.0, 450.0},
                  kApplauseDb,
                  {200.0, 450.0, 603.0},
                  {true, true, true}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps{silence(600.0, 603.0, 35.0F, kMusicDb, c.after_gap_db)};
        for (const double at : c.applauded) {
            std::ranges::copy(applause(at), std::back_inserter(gaps));
        }
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), c.cuts.size());
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            SCOPED_TRACE(i);
            // Either silence of one applause parts the same tracks.
            const bool applauded = std::ranges::find(c.applauded, c.cuts[i]) != c.applauded.end();
            EXPECT_GE(placement.cuts[i].secs, c.cuts[i]);
            EXPECT_LE(placement.cuts[i].secs, c.cuts[i] + (applauded ? 7.0 : 0.0));
            EXPECT_EQ(placement.cuts[i].flagged, !c.sure[i]);
        }
    }
}

TEST(PlaceCuts, WithoutDurationsALongSilenceBeforeApplauseLateInALiveSideEndsNoTracks) {
    // Four tracks of a live record, applause at every boundary, the last one late in the side
    // after a long silence. With applause after it, that silence is the pause before the last
    // listed track, and the count from the side's end holds; with music straight after it, the
    // tracks may end there before unlisted audio, and the cuts it would move are guesses.
    struct Case {
        const char* name;
        std::vector<Gap> last_pause;
        std::vector<bool> sure;
    };
    for (const Case& c : {
             Case{"applause after the silence",
                  {silence(804.0, 812.0, 20.0F, kMusicDb, kApplauseDb),
                   silence(817.0, 819.0, 20.0F, kApplauseDb, kMusicDb)},
                  {true, true, true}},
             Case{"music after the silence",
                  {silence(804.0, 812.0, 20.0F, kMusicDb, kMusicDb)},
                  {true, false, false}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps;
        for (const double at : {200.0, 450.0}) {
            gaps.push_back(silence(at - 2.0, at, 20.0F, kMusicDb, kApplauseDb));
            gaps.push_back(silence(at + 5.0, at + 7.0, 20.0F, kApplauseDb, kMusicDb));
        }
        std::ranges::copy(c.last_pause, std::back_inserter(gaps));
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 3u);
        const std::vector<double> pauses{198.0, 448.0, 804.0};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(placement.cuts[i].secs, pauses[i]);
            EXPECT_LE(placement.cuts[i].secs, pauses[i] + 15.0);
            EXPECT_EQ(placement.cuts[i].flagged, !c.sure[i]);
        }
    }
}

TEST(PlaceCuts, WithoutDurationsALongFaintSilenceAfterApplauseMayHoldAQuietOpening) {
    // Three tracks of a live record, each boundary a pause: a short silence as the music ends,
    // applause, and a long faint silence before the next track. Where the sound after that silence
    // is quieter than the applause, the next track opens under the applause's level and may start
    // anywhere in the silence: a cut at its end is a guess.
    struct Case {
        const char* name;
        float opening_db;
        bool sure;
    };
    for (const Case& c : {Case{"a quiet opening", kApplauseDb - 3.0F, false},
                          Case{"music as loud as the last", kMusicDb, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(296.0, 296.6, 25.0F, kMusicDb, kApplauseDb),
                                    silence(302.0, 310.0, 10.0F, kApplauseDb, c.opening_db),
                                    silence(596.0, 596.6, 25.0F, kMusicDb, kApplauseDb),
                                    silence(602.0, 610.0, 10.0F, kApplauseDb, kMusicDb)};
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), (std::vector<double>{310.0, 610.0}));
        ASSERT_EQ(placement.cuts.size(), 2u);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsTwoTracksAreNotSurelyCutAtAPauseOfOnePiece) {
    // Two tracks and a deep gap that stands out above a faint one: with sound of one level on
    // either side it may as well be a pause inside either track.
    struct Case {
        const char* name;
        float after_db;
        bool sure;
    };
    for (const Case& c : {Case{"sound of one level", -21.0F, false},
                          Case{"sound of different levels", -32.0F, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(120.0, 121.0, 12.0F, -30.0F, -33.0F),
                                    silence(247.5, 250.0, 37.0F, kMusicDb, c.after_db)};
        const CutPlacement placement =
            place_cuts(0.0, 290.0, gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, 250.0);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsALongGapEndingLateMayEndTheTracks) {
    // Two tracks and a long silence near the side's end with a short piece after it: that piece
    // is unlisted audio after the tracks, and the cut lies at the other silence, a guess as the
    // whole side's count cuts at the long one. The silence counts as late once the audio after it
    // fills no more than the side's last tenth, however early the long silence itself starts, or
    // is well short of a track after a silence this long; a piece as long as a track is one, cut
    // surely.
    struct Case {
        const char* name;
        double gap_start;
        double gap_end;
        double cut;
        bool sure;
    };
    for (const Case& c : {Case{"a short piece after a long silence", 266.0, 282.0, 151.0, false},
                          Case{"a longer piece after it", 240.0, 256.0, 151.0, false},
                          Case{"a piece as long as a track after it", 200.0, 216.0, 216.0, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{silence(150.0, 151.0, 12.0F, -30.0F, -33.0F),
                                    silence(c.gap_start, c.gap_end, 35.0F, kMusicDb, -30.0F)};
        const CutPlacement placement =
            place_cuts(0.0, 300.0, gaps, Durations(2, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 1u);
        EXPECT_EQ(placement.cuts[0].secs, c.cut);
        EXPECT_EQ(placement.cuts[0].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsWeighsAGapDownToTheGrooveNoiseAsAClearOne) {
    // A pause inside a loud piece early on, and the last boundary a gap between quiet pieces,
    // shallow but down to the groove noise. Weighed by its depth alone, the quiet gap lost to the
    // pause although the track lengths fit far better with it, and every cut was one boundary off.
    const std::vector<Gap> gaps{silence(115.0, 118.6, 22.0F, -30.0F, -30.0F), gap_at(228.5, 9.0),
                                gap_at(437.5, 7.0), quiet_gap(616.0, 621.0, -47.5F)};
    const CutPlacement placement =
        place_cuts(0.0, 780.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
    ASSERT_EQ(placement.cuts.size(), 3u);
    EXPECT_DOUBLE_EQ(placement.cuts[0].secs, 233.0);
    EXPECT_DOUBLE_EQ(placement.cuts[1].secs, 441.0);
    EXPECT_DOUBLE_EQ(placement.cuts[2].secs, 621.0);
}

TEST(PlaceCuts, WithoutDurationsAShallowDipAboveTheGrooveNoiseIsCutAsAGuess) {
    // The second boundary is a dip where one piece crosses into the next. Counted surely as a
    // boundary, it still leaves where the next piece starts a guess, unless it goes down to the
    // groove noise or stands well out of the music. The sure cut before it stays sure.
    struct Case {
        const char* name;
        Gap second;
        bool sure;
    };
    for (const Case& c : {
             Case{"a dip above the groove noise", quiet_gap(598.0, 601.0, -45.0F, -30.0F, -39.5F),
                  false},
             Case{"a dip down to the groove noise", quiet_gap(598.0, 601.0, -47.5F, -30.0F, -39.5F),
                  true},
             Case{"a dip standing well out of the music",
                  silence(598.0, 601.0, 16.0F, -30.0F, -39.5F), true},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps{gap_at(300.5, 3.0), {450.0, 450.4, 5.0F}, c.second};
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(3, std::nullopt), PlacementOptions{});
        ASSERT_EQ(placement.cuts.size(), 2u);
        EXPECT_DOUBLE_EQ(placement.cuts[1].secs, 601.0);
        EXPECT_FALSE(placement.cuts[0].flagged);
        EXPECT_EQ(placement.cuts[1].flagged, !c.sure);
    }
}

TEST(PlaceCuts, WithoutDurationsTakesNoDipInsideLoudMusicWhileGapsAreLeft) {
    // Four tracks parted by short silences down to the groove noise, and early in the first track
    // a longer, deep dip between loud music whose noise stays 7 dB above the groove noise: faint
    // sound runs through it. It outscores a short silence, yet two tracks parted by silence go
    // down to the groove noise: no path takes it while a gap is left for every boundary. Going
    // down to the groove noise itself, or beside quiet sound, it may part two tracks.
    struct Case {
        const char* name;
        float dip_noise_db;
        float after_dip_db;
        std::vector<double> cuts;
    };
    for (const Case& c : {
             Case{"faint sound inside loud music",
                  kGrooveNoiseDb + 7.0F,
                  -13.0F,
                  {200.35, 450.35, 750.35}},
             Case{"down to the groove noise", kGrooveNoiseDb, -13.0F, {90.7, 450.35, 750.35}},
             Case{"beside quiet sound", kGrooveNoiseDb + 7.0F, -30.0F, {90.7, 450.35, 750.35}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps{quiet_gap(89.3, 90.7, c.dip_noise_db, -24.0F, c.after_dip_db)};
        for (const double at : {200.0, 450.0, 750.0}) {
            gaps.push_back(quiet_gap(at - 0.35, at + 0.35, kGrooveNoiseDb, -20.0F, -20.0F));
        }
        const CutPlacement placement =
            place_cuts(0.0, 900.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
        const std::vector<double> cuts = positions(placement);
        ASSERT_EQ(cuts.size(), c.cuts.size());
        for (std::size_t i = 0; i < cuts.size(); ++i) EXPECT_NEAR(cuts[i], c.cuts[i], 1e-9);
    }
}

TEST(PlaceCuts, WithoutDurationsSplitsTheLongestStretchesWhenGapsRunOut) {
    const std::vector<Gap> gaps{{199.0, 201.0, 20.0F}};
    const CutPlacement placement =
        place_cuts(0.0, 1000.0, gaps, Durations(4, std::nullopt), PlacementOptions{});
    // 201 splits the side unevenly; 600.5 then halves the long rest, and of the two equal halves
    // the later one is split.
    EXPECT_EQ(placement.cuts, (std::vector<PlacedCut>{{201.0, 0.25, true, {Doubt::uncounted}},
                                                      {600.5, 0.0, true, {Doubt::no_gap}},
                                                      {800.25, 0.0, true, {Doubt::no_gap}}}));
}

TEST(PlaceCuts, SidesOfOneOrNoTrackGetNoCuts) {
    const std::vector<Gap> gaps{gap_at(100.0), gap_at(200.0)};
    EXPECT_TRUE(place_cuts(0.0, 300.0, gaps, Durations{}, {}).cuts.empty());
    EXPECT_TRUE(place_cuts(0.0, 300.0, gaps, Durations{300.0}, {}).cuts.empty());
    // A lone track without a listed length: its gaps are no reason to cut it.
    EXPECT_TRUE(place_cuts(0.0, 300.0, gaps, Durations{std::nullopt}, {}).cuts.empty());

    // Hidden audio is still found after a lone listed track.
    const std::vector<Gap> late{{300.0, 306.0, 25.0F}};
    const CutPlacement lone = place_cuts(0.0, 340.0, late, Durations{300.0}, {});
    EXPECT_EQ(lone.hidden, (SecsRange{306.0, 340.0}));
    EXPECT_EQ(lone.end_secs, 300.0);
}

TEST(EnforceSpacing, MovesOnlyCutsTooCloseAndFlagsThem) {
    std::vector<PlacedCut> cuts{{100.0, 0.9, false, {}}, {100.4, 0.8, false, {}}};
    enforce_spacing(0.0, 1000.0, cuts);
    EXPECT_EQ(cuts, (std::vector<PlacedCut>{{100.0, 0.9, false, {}},
                                            {101.0, 0.0, true, {Doubt::moved_apart}}}));

    std::vector<PlacedCut> early{{0.5, 0.9, false, {}}, {500.0, 0.8, false, {}}};
    enforce_spacing(0.0, 1000.0, early);
    EXPECT_EQ(early, (std::vector<PlacedCut>{{1.0, 0.0, true, {Doubt::moved_apart}},
                                             {500.0, 0.8, false, {}}}));

    std::vector<PlacedCut> late{{999.8, 0.9, false, {}}};
    enforce_spacing(0.0, 1000.0, late);
    EXPECT_EQ(late, (std::vector<PlacedCut>{{999.0, 0.0, true, {Doubt::moved_apart}}}));

    // On a short side the spacing shrinks to an even share.
    std::vector<PlacedCut> crowded{{1.0, 0.5, false, {}}, {1.0, 0.5, false, {}}};
    enforce_spacing(0.0, 1.5, crowded);
    EXPECT_DOUBLE_EQ(crowded[0].secs, 0.5);
    EXPECT_DOUBLE_EQ(crowded[1].secs, 1.0);
    EXPECT_TRUE(crowded[0].flagged);
    EXPECT_FALSE(crowded[1].flagged);
}

// The best path must find the same cuts as trying every choice of gaps.
TEST(PlaceCuts, BestPathMatchesExhaustiveSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> length(0.5, 4.0);
    std::uniform_real_distribution<double> spacing(20.0, 200.0);
    std::uniform_real_distribution<float> depth(2.0F, 30.0F);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::size_t tracks = 2 + static_cast<std::size_t>(round % 4);
        const std::size_t count = tracks + static_cast<std::size_t>(round % 5);
        std::vector<Gap> gaps;
        double at = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            at += spacing(random);
            const double secs = length(random);
            gaps.push_back({at, at + secs, depth(random)});
            at += secs;
        }
        const double end = at + spacing(random);
        const double average = end / static_cast<double>(tracks);
        auto length_score = [&](double secs) {
            const double x = std::log(std::max(secs, 0.01) / average) / 0.8;
            return -0.5 * x * x;
        };

        const std::size_t needed = tracks - 1;
        std::vector<bool> pick(count, false);
        std::fill(pick.begin(), pick.begin() + static_cast<std::ptrdiff_t>(needed), true);
        double best = -std::numeric_limits<double>::infinity();
        std::vector<double> best_points;
        do {
            double score = 0.0;
            double prev = 0.0;
            std::vector<double> points;
            for (std::size_t i = 0; i < count; ++i) {
                if (!pick[i]) continue;
                score += 5.0 * std::log(std::max(gap_strength(gaps[i]), 0.001));
                score += length_score(gaps[i].end - prev);
                prev = gaps[i].end;
                points.push_back(gaps[i].end);
            }
            score += length_score(end - prev);
            if (score > best) {
                best = score;
                best_points = points;
            }
        } while (std::prev_permutation(pick.begin(), pick.end()));

        const CutPlacement placement =
            place_cuts(0.0, end, gaps, Durations(tracks, std::nullopt), PlacementOptions{});
        EXPECT_EQ(positions(placement), best_points);
    }
}

TEST(PlacesWithoutLengths, OnlyWhenSeveralTracksLackLengthsTheSideCannotFillIn) {
    // A side from 0 to 300 s; one missing length among several is what the others leave.
    struct Case {
        const char* name;
        std::vector<std::optional<double>> durations;
        bool without;
    };
    for (const Case& c : {
             Case{"all listed", {100.0, 200.0}, false},
             Case{"one missing, filled in", {100.0, std::nullopt, 100.0}, false},
             Case{"one missing, nothing left", {200.0, std::nullopt, 150.0}, true},
             Case{"two missing", {std::nullopt, 100.0, std::nullopt}, true},
             Case{"none listed", {std::nullopt, std::nullopt}, true},
             Case{"a lone track", {std::nullopt}, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(places_without_lengths(0.0, 300.0, c.durations), c.without);
    }
}

// Without listed lengths, a silence longer than every other gap of the side, inside what would
// otherwise be one track of the side's length, is as likely a pause inside that track as a
// boundary: its cut is never sure, and the count of the cuts after it neither. Where the stretch
// around it would be two tracks, it is a gap like the others.
TEST(PlaceCuts, WithoutDurationsALongPauseInsideATracksLengthIsNeverSure) {
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        std::vector<PlacedCut> cuts;
    };
    for (const Case& c : {
             // Four tracks of 300 s; the second boundary is a segue, the last track holds a pause.
             Case{"a pause supplying the gap a segue left out",
                  {silence(298.7, 300.0, 25.0F, -20.0F, -26.0F),
                   silence(897.8, 900.0, 25.0F, -26.0F, -14.0F),
                   silence(1045.0, 1050.0, 25.0F, -20.0F, -16.0F)},
                  {{300.0, 1.0, false, {}},
                   {900.0, 0.25, true, {Doubt::uncounted}},
                   {1050.0, 0.25, true, {Doubt::uncounted, Doubt::likely_pause}}}},
             // The same pause with the stretch around it two tracks long: a gap like the others.
             Case{"a long gap with two tracks' length around it",
                  {silence(298.7, 300.0, 25.0F, -20.0F, -26.0F),
                   silence(597.8, 600.0, 25.0F, -26.0F, -14.0F),
                   silence(1045.0, 1050.0, 25.0F, -20.0F, -16.0F)},
                  {{300.0, 1.0, false, {}}, {600.0, 1.0, false, {}}, {1050.0, 1.0, false, {}}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            place_cuts(0.0, 1200.0, c.gaps, Durations(4, std::nullopt), PlacementOptions{}).cuts,
            c.cuts);
    }
}

}  // namespace
}  // namespace sondrel
