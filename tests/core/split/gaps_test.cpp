#include "core/split/gaps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/audio/level_segments.hpp"
#include "core/audio/level_stats.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {
namespace {

using test::Stretch;

Envelope envelope_of(const std::vector<Stretch>& stretches) {
    return test::envelope_in_windows(stretches);
}

// 5 s of music at -20 dB, the gap's stretches, then 5 s of music again.
Envelope gap_in_music(std::initializer_list<Stretch> gap) {
    std::vector<Stretch> stretches{{-20.0F, 500}};
    stretches.insert(stretches.end(), gap.begin(), gap.end());
    stretches.push_back({-20.0F, 500});
    return envelope_of(stretches);
}

const LevelStats kStats{-60.0F, -20.0F, -48.0F};

// The gaps of `envelope` judged again on band levels measured from window `from`, made of `band`.
std::vector<Gap> gaps_heard_above_rumble(const Envelope& envelope, std::size_t from,
                                         const std::vector<Stretch>& band) {
    BandStretch stretch{from, {}};
    for (const Stretch& s : band) stretch.levels.insert(stretch.levels.end(), s.windows, s.level);
    const BandLevels levels{{stretch}};
    return find_gaps(envelope, kStats, silence_mask(envelope, kStats), {&levels, 0});
}

std::vector<Gap> gaps_of(const Envelope& envelope, const LevelStats& stats = kStats) {
    return find_gaps(envelope, stats, silence_mask(envelope, stats));
}

TEST(FindGaps, AnEmptyEnvelopeHasNoGaps) {
    EXPECT_TRUE(gaps_of(Envelope{}).empty());
}

TEST(FindGaps, ShortestGapIsHalfASecond) {
    EXPECT_TRUE(gaps_of(envelope_of({{-20.0F, 300}, {-60.0F, 49}, {-20.0F, 300}})).empty());
    const auto gaps = gaps_of(envelope_of({{-20.0F, 300}, {-60.0F, 50}, {-20.0F, 300}}));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].start, 3.0);
    EXPECT_DOUBLE_EQ(gaps[0].end, 3.5);
    EXPECT_EQ(gaps[0].depth, 40.0F);
}

// `windows` of clicks, 4 windows each at -40 dB (above the threshold, too short for a note), with
// groove noise between them; a click at both ends. The first click can peak at `first_peak`.
std::vector<float> blips(std::size_t windows, float first_peak = -40.0F) {
    std::vector<float> levels;
    for (std::size_t i = 0; i < windows; ++i) {
        levels.push_back(i % 10 < 4 || i + 4 >= windows ? -40.0F : -60.0F);
    }
    levels[1] = first_peak;
    return levels;
}

Envelope with_levels_between(std::size_t before, const std::vector<float>& middle,
                             std::size_t after) {
    Envelope envelope = envelope_of({{-20.0F, 300}, {-60.0F, before}});
    envelope.levels.insert(envelope.levels.end(), middle.begin(), middle.end());
    envelope.levels.insert(envelope.levels.end(), after, -60.0F);
    envelope.levels.insert(envelope.levels.end(), 300, -20.0F);
    envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
    return envelope;
}

TEST(FindGaps, SilencesLessThanASecondApartAreOneGap) {
    // The first click reaches the music's level, so that the first gap's end stays put.
    const auto merged = gaps_of(with_levels_between(60, blips(99, -20.0F), 60));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_DOUBLE_EQ(merged[0].start, 3.0);
    EXPECT_DOUBLE_EQ(merged[0].end, 5.19);

    const auto apart = gaps_of(with_levels_between(60, blips(100, -20.0F), 60));
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_DOUBLE_EQ(apart[0].end, 3.6);
    EXPECT_DOUBLE_EQ(apart[1].start, 4.6);
}

TEST(FindGaps, NeverBridgesABurstOfMusic) {
    // A 0.4 s hit between two silences a second apart starts the next track: two gaps.
    struct Case {
        const char* name;
        float level;
        std::size_t windows;
        std::size_t gaps;
    };
    for (const Case& c : {Case{"loud hit", -13.0F, 40, 2}, Case{"quiet note", -46.0F, 40, 2},
                          Case{"too short for a note", -13.0F, 9, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> middle(c.windows, c.level);
        const auto gaps = gaps_of(with_levels_between(60, middle, 60));
        ASSERT_EQ(gaps.size(), c.gaps);
        EXPECT_DOUBLE_EQ(gaps[0].start, 3.0);
        if (c.gaps == 2) {
            EXPECT_DOUBLE_EQ(gaps[0].end, 3.6);
            EXPECT_DOUBLE_EQ(gaps[1].start, 3.6 + 0.01 * static_cast<double>(c.windows));
        }
    }

    // A plucked note: 50 ms above the threshold, then ringing 6 dB above the noise; the gap after
    // it starts where the ringing ends.
    const std::vector<float> plucked{-38.0F, -38.0F, -40.0F, -42.0F, -44.0F, -52.0F,
                                     -53.0F, -54.0F, -54.0F, -54.0F, -60.0F};
    const auto gaps = gaps_of(with_levels_between(60, plucked, 60));
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_DOUBLE_EQ(gaps[0].end, 3.6);
    EXPECT_DOUBLE_EQ(gaps[1].start, 3.7);
}

TEST(FindGaps, EndMovesToTheLastRealSilenceBeforeTheOnset) {
    // After the gap: blips of 5 windows at -40 (above the threshold, below R - 12) between short
    // silences, then a silence of `last` windows, then music 0.8 s after the gap's end.
    for (std::size_t last : {25u, 15u}) {
        SCOPED_TRACE(last);
        Envelope envelope = envelope_of({{-20.0F, 500}, {-60.0F, 100}});
        std::size_t tail = 80 - last;
        for (std::size_t i = 0; i < tail; ++i)
            envelope.levels.push_back((i / 5) % 2 == 0 ? -40.0F : -60.0F);
        envelope.levels.insert(envelope.levels.end(), last, -60.0F);
        envelope.levels.insert(envelope.levels.end(), 500, -20.0F);
        envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
        const auto gaps = gaps_of(envelope);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
        EXPECT_DOUBLE_EQ(gaps[0].end, last == 25 ? 6.8 : 6.0);
    }
}

TEST(FindGaps, EndMovedPastSoundIsUncertain) {
    // 5 s of music, a 1 s gap, then what lies between it and the music. A blip the end moves past
    // may be the next track's first faint sound, so where that track starts is uncertain; an end
    // that stays at a quiet first note, or has only plain noise before it, is sure.
    struct Case {
        const char* name;
        std::vector<Stretch> after_gap;
        double end;
        bool uncertain;
    };
    for (const Case& c : {
             Case{"plain noise", {{-60.0F, 30}}, 6.3, false},
             Case{"a 40 ms blip 15 dB above the noise", {{-45.0F, 4}, {-60.0F, 30}}, 6.34, true},
             Case{"a quiet first note", {{-46.0F, 30}, {-60.0F, 30}}, 6.0, false},
         }) {
        SCOPED_TRACE(c.name);
        Envelope envelope = envelope_of({{-20.0F, 500}, {-60.0F, 100}});
        for (const Stretch& s : c.after_gap)
            envelope.levels.insert(envelope.levels.end(), s.windows, s.level);
        envelope.levels.insert(envelope.levels.end(), 500, -20.0F);
        envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
        const auto gaps = gaps_of(envelope);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].end, c.end);
        EXPECT_EQ(gaps[0].end_uncertain, c.uncertain);
    }
}

TEST(FindGaps, SilencesMergedAcrossABurstLeaveTheEndUncertain) {
    // 5 s of music, a 1 s gap, a burst 30 dB above the noise that stops dead, then 0.6 s of noise
    // up to the music: the two silences are one gap, ending at the music. A burst as long as a
    // note's attack may be the next track's struck first note; crackle lasts a window or two.
    struct Case {
        const char* name;
        std::size_t burst_windows;
        bool uncertain;
    };
    for (const Case& c : {Case{"a 50 ms burst", 5, true}, Case{"a 20 ms click", 2, false}}) {
        SCOPED_TRACE(c.name);
        Envelope envelope = envelope_of({{-20.0F, 500}, {-60.0F, 100}});
        for (const Stretch s : {Stretch{-30.0F, c.burst_windows}, {-60.0F, 60}})
            envelope.levels.insert(envelope.levels.end(), s.windows, s.level);
        envelope.levels.insert(envelope.levels.end(), 500, -20.0F);
        envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
        const auto gaps = gaps_of(envelope);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_NEAR(gaps[0].end, 6.6 + 0.01 * static_cast<double>(c.burst_windows), 1e-9);
        EXPECT_EQ(gaps[0].end_uncertain, c.uncertain);
    }
}

// Where a cut at the gap goes: where the next track is first heard.
double sound_from(const Gap& gap) {
    return gap.end - gap.early_secs;
}

// A swell or a fade-in heard in the last seconds of a long gap (5 to 14.5 s here), sagging back
// towards the noise before the music or climbing into it. Held for a second or more, it is where
// the next track starts, and the cut goes where it leaves the noise. So it is when the sound after
// it stays 2 dB or more above the noise up to the music: a quiet first phrase, followed by faint
// sound. A shorter burst that falls back to the noise may be noise as well, so the cut stays at
// the music and the gap's end is uncertain.
TEST(FindGaps, SwellLateInALongGapStartsTheNextTrack) {
    struct Case {
        const char* name;
        std::initializer_list<Stretch> gap;
        bool uncertain;
        double sound_from;  // at or up to a quarter second before it
    };
    for (const Case& c : {
             Case{"plain noise", {{-60.0F, 950}}, false, 14.5},
             Case{"a swell 6 dB up for a second, then 2 dB",
                  {{-60.0F, 700}, {-54.0F, 100}, {-58.0F, 150}},
                  false,
                  12.0},
             Case{"a slow climb by 1 dB a quarter second, then a sag to the noise",
                  {{-60.0F, 600},
                   {-59.0F, 25},
                   {-58.0F, 25},
                   {-57.0F, 25},
                   {-56.0F, 25},
                   {-55.0F, 25},
                   {-54.0F, 25},
                   {-53.0F, 25},
                   {-52.0F, 75},
                   {-59.0F, 100}},
                  false,
                  11.0},
             Case{"a burst 6 dB up for 0.4 s, then 2 dB",
                  {{-60.0F, 700}, {-54.0F, 40}, {-58.0F, 210}},
                  false,
                  12.0},
             Case{"a burst 6 dB up for 0.4 s, then the noise",
                  {{-60.0F, 700}, {-54.0F, 40}, {-60.0F, 210}},
                  true,
                  14.5},
             Case{"a phrase 5 dB up 4.5 s before the music, a sag, then 2.5 dB",
                  {{-60.0F, 500}, {-55.0F, 60}, {-59.0F, 140}, {-57.5F, 250}},
                  false,
                  10.0},
             // Falling back to the noise, a phrase starts nothing, yet it may be a fade-in's
             // first, too short to place the start by: the end is uncertain. So is one rising
             // before the seconds searched for a swell.
             Case{"the same phrase falling back to the noise",
                  {{-60.0F, 500}, {-55.0F, 60}, {-60.0F, 390}},
                  true,
                  14.5},
             Case{"a phrase 5.5 s before the music, falling back to the noise",
                  {{-60.0F, 400}, {-53.0F, 200}, {-60.0F, 350}},
                  true,
                  14.5},
             Case{"the same swell early in the gap",
                  {{-60.0F, 100}, {-54.0F, 100}, {-60.0F, 750}},
                  false,
                  14.5},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<Gap> gaps = gaps_of(gap_in_music(c.gap));
        ASSERT_EQ(gaps.size(), 1U);
        EXPECT_NEAR(gaps[0].end, 14.5, 1e-9);
        EXPECT_EQ(gaps[0].end_uncertain, c.uncertain);
        EXPECT_LE(sound_from(gaps[0]), c.sound_from + 1e-9);
        EXPECT_GE(sound_from(gaps[0]), c.sound_from - 0.25 - 1e-9);
    }
}

TEST(FindGaps, EndStopsAtAQuietFirstNote) {
    // After the gap, a 0.3 s note 14 dB above the floor (below R - 12), a short silence, then the
    // music: the note starts the next track, so the gap ends where it begins.
    Envelope envelope =
        envelope_of({{-20.0F, 500}, {-60.0F, 100}, {-46.0F, 30}, {-60.0F, 30}, {-20.0F, 500}});
    auto gaps = gaps_of(envelope);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].end, 6.0);

    // Blips after the note do not move the end past it either.
    envelope = envelope_of({{-20.0F, 500},
                            {-60.0F, 100},
                            {-46.0F, 30},
                            {-60.0F, 25},
                            {-40.0F, 5},
                            {-60.0F, 30},
                            {-20.0F, 500}});
    gaps = gaps_of(envelope);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].end, 6.0);

    // A plucked first note: 60 ms above the threshold, then ringing 7 dB above the noise, then the
    // music 0.3 s later. Too short for the threshold alone, it still starts the next track.
    envelope = envelope_of(
        {{-20.0F, 500}, {-60.0F, 100}, {-44.0F, 6}, {-53.0F, 8}, {-60.0F, 30}, {-20.0F, 500}});
    gaps = gaps_of(envelope);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].end, 6.0);
}

TEST(FindGaps, EndStartsAtTheFirstFaintNotesOfTheNextTrack) {
    // 5 s of music, a 2 s gap at the floor, music again at 7 s. Sound the silence mask cannot see
    // may lie in the gap's last part: the gap ends where it begins.
    struct Case {
        const char* name;
        std::initializer_list<Stretch> gap;
        double end;
    };
    for (const Case& c : {
             Case{"a note 10 dB above the noise, 0.45 s before the music",
                  {{-60.0F, 150}, {-50.0F, 5}, {-60.0F, 45}},
                  6.5},
             Case{"a fade rising 4 dB out of the noise, with a pause in it",
                  {{-60.0F, 130}, {-56.0F, 20}, {-60.0F, 20}, {-56.0F, 30}},
                  6.3},
             Case{"a click over two windows", {{-60.0F, 150}, {-40.0F, 2}, {-60.0F, 48}}, 7.0},
             Case{"rumble growing for 1.5 s", {{-60.0F, 50}, {-56.0F, 150}}, 7.0},
             // The gap's median lies at the faint start's own level; its quiet part does not.
             Case{"a faint start 5 dB above the noise filling half the gap",
                  {{-60.0F, 100}, {-55.0F, 100}},
                  6.0},
             Case{
                 "a note 0.65 s before the music", {{-60.0F, 130}, {-50.0F, 5}, {-60.0F, 65}}, 7.0},
             Case{"a short note 1 dB too faint", {{-60.0F, 150}, {-53.0F, 4}, {-60.0F, 46}}, 7.0},
             // Too short to fill half of either of two neighbouring 0.1 s chunks.
             Case{"a rise of 80 ms straddling two steps",
                  {{-60.0F, 146}, {-56.0F, 8}, {-60.0F, 46}},
                  6.46},
         }) {
        SCOPED_TRACE(c.name);
        const auto gaps = gaps_of(gap_in_music(c.gap));
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
        // The search judges the levels 0.1 s at a time from where the mask's rising edge ended it.
        EXPECT_NEAR(gaps[0].end, c.end, 0.025);
    }
    // The search never takes more than half of a short gap: a note 0.3 s into a 0.8 s gap stays
    // in the gap.
    const auto gaps = gaps_of(
        envelope_of({{-20.0F, 500}, {-60.0F, 30}, {-50.0F, 5}, {-60.0F, 45}, {-20.0F, 500}}));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_NEAR(gaps[0].end, 5.8, 1e-9);
}

TEST(FindGaps, NextTrackStartsWhereItSoundsAboveTheRumble) {
    // 5 s of music, then a 4 s gap whose plain levels are rumble at -60 throughout, music again at
    // 9 s. Above the rumble the groove noise lies at -80, and the next track's first notes may
    // sound there: they start the next track, while the gap is still judged by its plain levels.
    struct Case {
        const char* name;
        std::vector<Stretch> band;  // the gap's band levels, in order
        double end;
    };
    // A hi-hat's ticks 80 ms apart, as short as crackle, then a fade-in heard 0.4 s before the end.
    const std::vector<Stretch> beat{{-66.0F, 1}, {-80.0F, 7}, {-66.0F, 1}, {-80.0F, 7},
                                    {-66.0F, 1}, {-80.0F, 3}, {-72.0F, 40}};
    auto after = [](std::vector<Stretch> before, const std::vector<Stretch>& rest) {
        before.insert(before.end(), rest.begin(), rest.end());
        return before;
    };
    // Crackle as loud as the ticks, 60 and 140 ms apart in turn, over the last 2 s up to them.
    std::vector<Stretch> crackle{{-80.0F, 200}};
    for (int k = 0; k < 7; ++k) {
        crackle = after(crackle, {{-66.0F, 1}, {-80.0F, 5}, {-66.0F, 1}, {-80.0F, 13}});
    }
    for (const Case& c : {
             Case{"plain groove noise", {{-80.0F, 400}}, 9.0},
             Case{"a fade-in rising 5 dB for 1.2 s", {{-80.0F, 280}, {-75.0F, 120}}, 7.8},
             Case{"a first note, 0.8 s of noise, then more notes",
                  {{-80.0F, 250}, {-70.0F, 15}, {-80.0F, 80}, {-72.0F, 55}},
                  7.5},
             Case{"notes 1.2 s apart",
                  {{-80.0F, 250}, {-70.0F, 15}, {-80.0F, 120}, {-72.0F, 15}},
                  7.5},
             // A click touches a window or two and, filtered, rings on in a third.
             Case{"crackle",
                  {{-80.0F, 300},
                   {-50.0F, 2},
                   {-80.0F, 4},
                   {-55.0F, 3},
                   {-80.0F, 3},
                   {-45.0F, 2},
                   {-80.0F, 86}},
                  9.0},
             // Sound held over the noise for seconds up to the music, reaching back past where
             // the search stops (half the gap), lifts the noise as a fade-in does: the track
             // starts where that lift begins, to within the half second the noise is judged in.
             Case{"sound reaching back over half the gap", {{-80.0F, 150}, {-75.0F, 250}}, 6.0},
             // A plucked note's attack stands 12 dB above the noise for 30 ms and rings away,
             // and the next note may come well over a second later.
             Case{"a plucked note 1.4 s before the end",
                  {{-80.0F, 260}, {-68.0F, 3}, {-76.0F, 10}, {-80.0F, 127}},
                  7.6},
             Case{
                 "the same attack stopping dead", {{-80.0F, 260}, {-68.0F, 3}, {-80.0F, 137}}, 9.0},
             // A fade-in's first struck note may poke out of the noise for one window and sink
             // back until the rest rises, up to half a second later. A click as close before a
             // start the plain levels soon hear is left out.
             Case{"a note poking out 0.3 s before a fade-in",
                  {{-80.0F, 270}, {-60.0F, 1}, {-80.0F, 29}, {-72.0F, 100}},
                  7.7},
             Case{"a poke 0.7 s before a fade-in",
                  {{-80.0F, 230}, {-60.0F, 1}, {-80.0F, 69}, {-72.0F, 100}},
                  8.0},
             Case{"a click 0.2 s before a start heard 0.3 s before the end",
                  {{-80.0F, 350}, {-60.0F, 1}, {-80.0F, 19}, {-72.0F, 30}},
                  8.7},
             // A beat of ticks leading up to the start opens the track, where crackle as loud
             // comes seldom; spread out, or among crackle as thick, ticks are left out.
             Case{"a beat of ticks before a start", after({{-80.0F, 340}}, beat), 8.4},
             Case{"ticks 0.2 s apart",
                  {{-80.0F, 316},
                   {-66.0F, 1},
                   {-80.0F, 19},
                   {-66.0F, 1},
                   {-80.0F, 19},
                   {-66.0F, 1},
                   {-80.0F, 3},
                   {-72.0F, 40}},
                  8.6},
             Case{"the beat after crackle as thick", after(crackle, beat), 8.6},
             Case{"a note poking out before a beat of ticks",
                  after({{-80.0F, 295}, {-60.0F, 1}, {-80.0F, 20}}, {{-66.0F, 1},
                                                                     {-80.0F, 7},
                                                                     {-66.0F, 1},
                                                                     {-80.0F, 7},
                                                                     {-66.0F, 1},
                                                                     {-80.0F, 7},
                                                                     {-72.0F, 60}}),
                  7.95},
             // The band levels are searched over the gap's last 2 s; this note started before.
             Case{"a note held from before the last 2 s",
                  {{-80.0F, 150}, {-70.0F, 70}, {-80.0F, 180}},
                  9.0},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, 400}});
        const auto gaps = gaps_heard_above_rumble(envelope, 500, c.band);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
        EXPECT_DOUBLE_EQ(gaps[0].end, 9.0);
        EXPECT_EQ(gaps[0].depth, 40.0F);
        EXPECT_NEAR(sound_from(gaps[0]), c.end, 0.025);
    }
}

// A first note heard above the rumble a second or more before anything else of the next track
// stands alone: the cut goes there, but as a guess (lone_note), since it may as well be a faint
// last note of the track before. A note followed sooner by the rest of the track, or a fade-in,
// places the start without that doubt.
TEST(FindGaps, ACutAtALoneFaintNoteIsAGuess) {
    struct Case {
        const char* name;
        std::vector<Stretch> band;  // the gap's band levels, in order
        double start;
        bool lone;
    };
    for (const Case& c : {
             Case{"a plucked note 1.4 s before the rest",
                  {{-80.0F, 260}, {-68.0F, 3}, {-76.0F, 10}, {-80.0F, 127}},
                  7.6,
                  true},
             Case{"a first note 0.95 s before more notes",
                  {{-80.0F, 250}, {-70.0F, 15}, {-80.0F, 80}, {-72.0F, 55}},
                  7.5,
                  false},
             Case{"a fade-in rising 5 dB for 1.2 s", {{-80.0F, 280}, {-75.0F, 120}}, 7.8, false},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, 400}});
        const auto gaps = gaps_heard_above_rumble(envelope, 500, c.band);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_NEAR(sound_from(gaps[0]), c.start, 0.025);
        EXPECT_EQ(gaps[0].lone_note, c.lone);
        const auto chosen = best_gap_near(cut_point(gaps[0], 0.0), 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->doubts.has(Doubt::lone_note), c.lone);
        EXPECT_EQ(chosen->confidence < 0.3, c.lone);
    }
}

TEST(FindGaps, NextTrackFillingMostOfTheBandLevelsStartsWhereItLeavesTheNoise) {
    // The same 4 s gap of rumble at -60, with band levels measured over its last 2 s and past its
    // end: groove noise at -80, then the next track. A quiet track that fills more than two thirds
    // of those seconds starts where it leaves the noise when it is held well above it up to the
    // music; barely above the noise, or with no noise left to judge it by, the end stays.
    struct Case {
        const char* name;
        std::vector<Stretch> band;  // the band levels from 7 s to the gap's end, in order
        double sound_from;
    };
    for (const Case& c : {
             Case{"14 dB up over the last 1.5 s", {{-80.0F, 50}, {-66.0F, 150}}, 7.5},
             Case{"14 dB up over the last 1.5 s, louder at the end",
                  {{-80.0F, 50}, {-66.0F, 30}, {-64.0F, 30}, {-58.0F, 90}},
                  7.5},
             Case{"10 dB up over the last 1.4 s", {{-80.0F, 60}, {-70.0F, 140}}, 7.6},
             Case{"5 dB up over the last 1.5 s", {{-80.0F, 50}, {-75.0F, 150}}, 9.0},
             Case{"14 dB up over all of the last 2 s", {{-66.0F, 200}}, 9.0},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, 400}});
        std::vector<Stretch> band = c.band;
        band.push_back({-30.0F, 30});  // the music after the gap's end
        const auto gaps = gaps_heard_above_rumble(envelope, 700, band);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].end, 9.0);
        EXPECT_NEAR(sound_from(gaps[0]), c.sound_from, 0.025);
    }
}

// The one gap's next track starts at `start`, and the cut chosen there is placed at it with no
// doubt.
void expect_sure_cut_at(const std::vector<Gap>& gaps, double start) {
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_NEAR(sound_from(gaps[0]), start, 0.025);
    const auto chosen = best_gap_near(cut_point(gaps[0], 0.0), 10.0, 0.0, 1000.0, gaps, 0.0);
    ASSERT_TRUE(chosen);
    EXPECT_NEAR(chosen->secs, start, 0.025);
    EXPECT_TRUE(chosen->doubts.empty());
}

TEST(FindGaps, SlowFadeInFillingTheLastSecondsIsJudgedOnTheWholeGapsNoise) {
    // 5 s of music, a 4 s gap of plain rumble at -60, music again at 9 s. Above the rumble the
    // groove noise lies at -80 and a slow fade-in fills 80 % of the gap's last 2 s: 4 dB up from
    // 7.4 s, 8 dB up from 7.7 s. Judged on those 2 s alone its first 0.3 s count as noise and the
    // cut goes 0.3 s late; where the band levels reach back over the gap's start, its noise is
    // judged on all of them and the cut goes where the fade leaves the noise, with no doubt.
    struct Case {
        const char* name;
        std::size_t measured_from;  // the band levels' first window
        double start;
    };
    for (const Case& c : {
             Case{"measured from the gap's start", 500, 7.4},
             Case{"measured over the last 2 s only", 700, 7.7},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, 400}});
        const std::vector<Stretch> band{
            {-80.0F, 240 - (c.measured_from - 500)}, {-76.0F, 30}, {-72.0F, 130}, {-30.0F, 30}};
        const auto gaps = gaps_heard_above_rumble(envelope, c.measured_from, band);
        expect_sure_cut_at(gaps, c.start);
        EXPECT_DOUBLE_EQ(gaps.at(0).end, 9.0);
    }
}

TEST(FindGaps, QuietOpeningFillingMostOfAGapIsSoughtBackToWhereTheTrackBeforeDiedAway) {
    // 5 s of music, a gap of plain rumble at -60, music again. Above the rumble, over the gap's
    // last seconds, groove noise at -80, then the next track's quiet opening up to the gap's end:
    // notes 10 dB up with short breaths between, filling more than half the gap. Where the track
    // before had died away before the measured seconds, the opening starts the track however far
    // back it reaches in them; where those seconds reach the gap's start, the track before may
    // still die away in them, and sound reaching back past half the gap leaves the end where it
    // was.
    struct Case {
        const char* name;
        std::size_t gap;       // windows
        std::size_t measured;  // windows of band levels up to the gap's end
        std::size_t noise;     // of them, before the opening
        double start;
    };
    for (const Case& c : {
             Case{"a 2.7 s gap measured over its last 2 s", 270, 200, 34, 6.05},
             Case{"a 1.9 s gap measured whole", 190, 190, 70, 6.9},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, c.gap}});
        std::vector<Stretch> band{{-80.0F, c.noise}};
        for (std::size_t filled = c.noise; filled < c.measured;) {
            const bool note = band.back().level < -75.0F;
            band.push_back({note ? -70.0F : -80.0F,
                            std::min<std::size_t>(note ? 35 : 10, c.measured - filled)});
            filled += band.back().windows;
        }
        band.push_back({-30.0F, 30});  // the music after the gap's end
        const auto gaps = gaps_heard_above_rumble(envelope, 500 + c.gap - c.measured, band);
        expect_sure_cut_at(gaps, c.start);
        EXPECT_DOUBLE_EQ(gaps.at(0).start, 5.0);
    }
}

TEST(FindGaps, SwellHeardAboveTheRumbleStartsTheNextTrack) {
    // 5 s of music, an 8 s gap of plain rumble at -60, music again at 13 s. Above the rumble the
    // groove noise lies at -80, and a swell held there starts the next track however flat the
    // plain levels stay; a short burst falling back to the noise does not, but it may be that
    // track's first faint note, too short to place the start by: the gap's end is uncertain. Not so where the next track was
    // heard starting above the rumble after the burst. (The band levels of a long gap reach that
    // far back.)
    struct Case {
        const char* name;
        std::vector<Stretch> band;  // the gap's band levels, in order
        double sound_from;          // at or up to a quarter second before it
        bool end_uncertain;
    };
    for (const Case& c : {
             Case{"plain groove noise", {{-80.0F, 800}}, 13.0, false},
             Case{"a swell 8 dB up for 1.5 s",
                  {{-80.0F, 500}, {-72.0F, 150}, {-79.0F, 150}},
                  10.0,
                  false},
             Case{"a burst 8 dB up for 0.4 s",
                  {{-80.0F, 500}, {-72.0F, 40}, {-79.5F, 260}},
                  13.0,
                  true},
             Case{"the burst before the track heard starting",
                  {{-80.0F, 500}, {-72.0F, 40}, {-79.5F, 210}, {-60.0F, 50}},
                  12.55,
                  false},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = gap_in_music({{-60.0F, 800}});
        const auto gaps = gaps_heard_above_rumble(envelope, 500, c.band);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].end, 13.0);
        EXPECT_EQ(gaps[0].end_uncertain, c.end_uncertain);
        EXPECT_LE(sound_from(gaps[0]), c.sound_from + 1e-9);
        EXPECT_GE(sound_from(gaps[0]), c.sound_from - 0.25 - 1e-9);
    }
}

TEST(GapEndSpans, ReachFurtherBackOverALongGapsEnd) {
    // The band levels are measured over the last 2 s of a gap and 0.3 s past it; over its last
    // 12 s when it lasts 4 s or more, whether or not the plain levels heard a swell there, and
    // over the last 6 s of a run-out that long.
    const Envelope envelope = envelope_of({{-20.0F, 7000}});
    const std::vector<Gap> gaps{{5.0, 13.0, 30.0F, true},
                                {15.0, 23.0},
                                {25.0, 27.0, 30.0F, true},
                                {30.0, 31.0},
                                {33.0, 37.5},
                                {40.0, 55.0},
                                {60.0, 70.0}};
    EXPECT_EQ(gap_end_spans(envelope, gaps),
              (std::vector<WindowSpan>{{500, 1330},
                                       {1500, 2330},
                                       {2500, 2730},
                                       {3000, 3130},
                                       {3300, 3780},
                                       {4300, 5530},
                                       {6400, 7000}}));
}

TEST(FindGaps, NextTrackStartsAtAnAttackRightBeforeItsMusic) {
    // After a 1 s gap, what lies just before the music: a first note's short attack, filled by the
    // mask as a click, less than 0.2 s before its sustain starts the next track; the same burst
    // further off is a blip in the gap.
    struct Case {
        const char* name;
        std::vector<Stretch> before_music;
        double sound_from;
    };
    for (const Case& c : {
             Case{"a 20 ms attack, 80 ms before the music", {{-44.0F, 2}, {-60.0F, 8}}, 5.0},
             Case{
                 "one window 20 dB above the noise", {{-60.0F, 3}, {-40.0F, 1}, {-60.0F, 9}}, 5.03},
             Case{
                 "the same 0.3 s before the music", {{-60.0F, 3}, {-40.0F, 1}, {-60.0F, 29}}, 5.33},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<Stretch> stretches{{-20.0F, 400}, {-60.0F, 100}};
        stretches.insert(stretches.end(), c.before_music.begin(), c.before_music.end());
        stretches.push_back({-20.0F, 400});
        const auto gaps = gaps_of(envelope_of(stretches));
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_NEAR(sound_from(gaps[0]), c.sound_from, 1e-9);
    }
}

TEST(FindGaps, BandLevelsCountOnlyWhereTheyReachTheGapsEnd) {
    // The same fade-in, seen from a side that starts 1 s into the recording, and band levels that
    // stop short of the gap's end.
    const Envelope envelope = gap_in_music({{-60.0F, 400}});
    const auto mask = silence_mask(envelope, kStats);
    BandStretch fade{600, std::vector<float>(280, -80.0F)};
    fade.levels.insert(fade.levels.end(), 120, -75.0F);
    const BandLevels band{{fade}};
    EXPECT_NEAR(sound_from(find_gaps(envelope, kStats, mask, {&band, 100})[0]), 7.8, 0.025);

    const BandLevels short_of_the_end{{BandStretch{500, std::vector<float>(300, -70.0F)}}};
    EXPECT_EQ(find_gaps(envelope, kStats, mask, {&short_of_the_end, 0})[0].early_secs, 0.0);
}

TEST(FindGaps, EndsWhereAQuietIntroStepsUpFromTheNoise) {
    // 5 s of music, a 7 s stretch below the threshold, music again at 12 s. A quiet intro steps up
    // well above the groove noise and holds there to the music: it starts the next track. Noise
    // that grows a little at a time does not, nor does the groove noise of the next side's lead-in
    // after the needle was lifted, however much louder than the last side's.
    struct Case {
        const char* name;
        std::initializer_list<Stretch> gap;
        double end;
    };
    for (const Case& c : {
             Case{"a quiet intro 6 dB above the noise", {{-60.0F, 300}, {-54.0F, 400}}, 8.0},
             Case{"noise growing by 4 dB", {{-60.0F, 300}, {-56.0F, 400}}, 12.0},
             Case{"noise growing by 4 dB, then by 7 dB more",
                  {{-60.0F, 300}, {-56.0F, 200}, {-49.0F, 200}},
                  12.0},
             Case{"a lead-in after digital silence", {{-120.0F, 300}, {-60.0F, 400}}, 12.0},
             Case{"a louder lead-in after the run-out and digital silence",
                  {{-60.0F, 200}, {-120.0F, 100}, {-53.0F, 400}},
                  12.0},
         }) {
        SCOPED_TRACE(c.name);
        const auto gaps = gaps_of(gap_in_music(c.gap));
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
        EXPECT_NEAR(gaps[0].end, c.end, 1e-9);
        EXPECT_FALSE(gaps[0].end_uncertain);
    }
}

TEST(FindGaps, StartsAfterTheFaintTailOfAFadeOut) {
    // 5 s of music, a 2 s gap, music again at 7 s. A fade-out's last notes below the silence
    // threshold belong to the track before the gap, which may be the last one on its side.
    struct Case {
        const char* name;
        std::initializer_list<Stretch> gap;
        double start;
    };
    for (const Case& c : {
             Case{"a tail 4 dB above the noise", {{-56.0F, 20}, {-60.0F, 180}}, 5.2},
             Case{"a faint note after a pause", {{-60.0F, 30}, {-50.0F, 5}, {-60.0F, 165}}, 5.35},
             Case{"no tail", {{-60.0F, 200}}, 5.0},
             Case{"rumble for half the gap and more", {{-56.0F, 120}, {-60.0F, 80}}, 5.0},
         }) {
        SCOPED_TRACE(c.name);
        const auto gaps = gaps_of(gap_in_music(c.gap));
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_NEAR(gaps[0].start, c.start, 1e-9);
        EXPECT_DOUBLE_EQ(gaps[0].end, 7.0);
    }
}

TEST(FindGaps, PushedEndAbsorbsTheNextGap) {
    // The first gap's end is pushed over a 5-window blip into the silence that follows a second
    // gap candidate 1 s later; that candidate is swallowed.
    Envelope envelope = envelope_of({{-20.0F, 500}, {-60.0F, 60}});
    const std::vector<float> between = blips(100);
    envelope.levels.insert(envelope.levels.end(), between.begin(), between.end());
    for (Stretch s : {Stretch{-60.0F, 60}, {-40.0F, 5}, {-60.0F, 30}, {-20.0F, 500}}) {
        envelope.levels.insert(envelope.levels.end(), s.windows, s.level);
    }
    envelope.duration_secs = 0.01 * static_cast<double>(envelope.levels.size());
    const auto gaps = gaps_of(envelope);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
    EXPECT_DOUBLE_EQ(gaps[0].end, 7.55);
}

TEST(FindGaps, GapAtTheEndUsesTheContextBeforeIt) {
    Envelope envelope = envelope_of({{-20.0F, 300}, {-30.0F, 200}, {-60.0F, 150}});
    envelope.duration_secs = 6.495;  // a short last window
    auto gaps = gaps_of(envelope);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps[0].start, 5.0);
    EXPECT_EQ(gaps[0].end, 6.495);
    EXPECT_EQ(gaps[0].depth, 30.0F);  // only the 2 s before, all at -30

    // Nothing but silence: the context falls back to R, the inside is measured.
    gaps = gaps_of(envelope_of({{-70.0F, 200}}));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].depth, 50.0F);

    envelope.duration_secs = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(gaps_of(envelope)[0].end, 6.5);
}

TEST(FindGaps, MeasureTheirGrooveNoiseAgainstTheFloor) {
    // A gap down at the floor and a dip that stays 5 dB above it, in music at -20 dB.
    const auto gaps = gaps_of(
        envelope_of({{-20.0F, 500}, {-60.0F, 200}, {-20.0F, 500}, {-55.0F, 200}, {-20.0F, 500}}));
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].noise_db, -60.0F);
    EXPECT_EQ(gaps[0].above_floor_db, 0.0F);
    EXPECT_EQ(gaps[1].noise_db, -55.0F);
    EXPECT_EQ(gaps[1].above_floor_db, 5.0F);
    EXPECT_EQ(gaps[1].depth, 35.0F);
}

TEST(FindGaps, DepthIsNeverNegative) {
    // A recording silent throughout has no context: it falls back to R, here below the inside.
    const LevelStats odd{-60.0F, -90.0F, -10.0F};
    const auto gaps = gaps_of(envelope_of({{-50.0F, 100}}), odd);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].depth, 0.0F);
}

// A long stretch under the silence threshold that lies well above the groove noise holds quiet
// sound: only its parts that go down to the noise are gaps, from the lead-in on too. Silence at
// the noise, a stretch too short to hold a track, one holding a lifted needle and the run-out stay
// whole.
TEST(FindGaps, LongQuietStretchIsGapsOnlyWhereItGoesDownToTheGrooveNoise) {
    struct Expected {
        double start;
        double end;
    };
    struct Case {
        const char* name;
        std::vector<Stretch> stretch;  // after 5 s of music
        bool music_after;              // 5 s more, or the recording ends
        std::vector<Expected> gaps;
        bool music_before = true;  // 5 s, or the recording starts with the stretch
    };
    const std::vector<Case> cases{
        {"a quiet track between two gaps",
         {{-60.0F, 300}, {-52.0F, 4000}, {-60.0F, 300}},
         true,
         {{5.0, 8.0}, {48.0, 51.0}}},
        {"a quiet track's start after a gap", {{-60.0F, 300}, {-52.0F, 4000}}, true, {{5.0, 8.0}}},
        {"a quiet track's end before a gap", {{-52.0F, 4000}, {-60.0F, 300}}, true, {{45.0, 48.0}}},
        {"quiet sound throughout", {{-52.0F, 4000}}, true, {}},
        {"silence at the groove noise", {{-60.0F, 4000}}, true, {{5.0, 45.0}}},
        {"noise a little above the floor", {{-58.5F, 4000}}, true, {{5.0, 45.0}}},
        {"too short to hold a track",
         {{-60.0F, 300}, {-52.0F, 1500}, {-60.0F, 300}},
         true,
         {{5.0, 26.0}}},
        {"a lifted needle",
         {{-52.0F, 1500}, {kSilenceDb, 1000}, {-52.0F, 1500}},
         true,
         {{5.0, 45.0}}},
        {"the run-out", {{-52.0F, 4000}}, false, {{5.0, 45.0}}},
        {"the lead-in before a quiet first track",
         {{-60.0F, 300}, {-52.0F, 4000}, {-60.0F, 300}},
         true,
         {{0.0, 3.0}, {43.0, 46.0}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Stretch> stretches;
        if (c.music_before) stretches.push_back({-20.0F, 500});
        stretches.insert(stretches.end(), c.stretch.begin(), c.stretch.end());
        if (c.music_after) stretches.push_back({-20.0F, 500});
        const std::vector<Gap> gaps = gaps_of(envelope_of(stretches));
        ASSERT_EQ(gaps.size(), c.gaps.size());
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_NEAR(gaps[i].start, c.gaps[i].start, 0.05) << i;
            EXPECT_NEAR(gaps[i].end, c.gaps[i].end, 0.05) << i;
        }
    }
}

// The parts are found on the groove noise wherever it lies: a quiet side's floor is its own.
TEST(FindGaps, QuietTrackIsFoundAgainstTheSidesOwnFloor) {
    struct Case {
        const char* name;
        LevelStats stats;
        float noise_db;
        float quiet_db;
    };
    for (const Case& c : {Case{"a loud side", kStats, -60.0F, -55.0F},
                          Case{"a quiet side", {-72.0F, -40.0F, -62.0F}, -72.0F, -66.0F}}) {
        SCOPED_TRACE(c.name);
        const float music = c.stats.reference_db;
        const Envelope envelope = envelope_of(
            {{music, 500}, {c.noise_db, 300}, {c.quiet_db, 3500}, {c.noise_db, 300}, {music, 500}});
        const std::vector<Gap> gaps = gaps_of(envelope, c.stats);
        ASSERT_EQ(gaps.size(), 2U);
        EXPECT_NEAR(gaps[0].end, 8.0, 0.05);
        EXPECT_NEAR(gaps[1].start, 43.0, 0.05);
        EXPECT_NEAR(gaps[1].end, 46.0, 0.05);
    }
}

// A side's levels window by window: 60 s of music, then the groove noise at -52 dB for 2.5 s, the
// next track's opening (`opening`, sound from 62.5 s) and 60 s of music again; every level wavers
// as sound does, the noise by 3 dB and music by 4.
Envelope wavering_side(const std::vector<float>& opening) {
    Envelope envelope;
    envelope.hop_secs = 0.01;
    auto push = [&](float level, float spread) {
        const double at = static_cast<double>(envelope.levels.size());
        envelope.levels.push_back(level + spread * static_cast<float>(std::sin(at * 2.39996)));
    };
    for (int w = 0; w < 6000; ++w) push(-18.0F, 4.0F);
    for (int w = 0; w < 250; ++w) push(-52.0F, 3.0F);
    for (const float level : opening) push(level, 3.0F);
    for (int w = 0; w < 6000; ++w) push(-18.0F, 4.0F);
    envelope.duration_secs = static_cast<double>(envelope.levels.size()) * envelope.hop_secs;
    return envelope;
}

// A linear fade over `secs` into a quiet opening at `opening_db`, heard over the groove noise,
// then 20 s of that opening.
std::vector<float> fade_in(double secs, float opening_db) {
    std::vector<float> levels;
    const auto windows = static_cast<std::size_t>(secs * 100.0);
    for (std::size_t w = 0; w < windows; ++w) {
        const double gain = (static_cast<double>(w) + 0.5) / static_cast<double>(windows);
        levels.push_back(
            static_cast<float>(10.0 * std::log10(std::pow(10.0, -5.2) +
                                                 gain * gain * std::pow(10.0, opening_db / 10.0))));
    }
    levels.insert(levels.end(), 2000, opening_db);
    return levels;
}

// A slow fade-in into a quiet opening climbs out of the groove noise seconds before it passes the
// silence threshold. Where its rise is found, the cut goes there, even where it is first heard
// only as seconds lifted a little over the gap's noise (a 12 s fade, 3 dB over the noise about
// 2.8 s in, while the gap runs on past 10 s); where it is not, the cut lies inside the fade, with
// its first seconds left to the track before: a guess (in_fade_in), whatever else is doubted of
// it. Faint sound before music that leaps in, or plain noise, is no fade.
TEST(FindGaps, ACutInsideAFadeInWhoseStartWasNotFoundIsAGuess) {
    struct Case {
        const char* name;
        std::vector<float> opening;
        bool in_fade;
    };
    std::vector<float> faint_lead(200, -47.0F);
    for (const Case& c :
         {Case{"a 12 s fade, its start found under the noise", fade_in(12.0, -40.0F), false},
          Case{"a 9 s fade, its start found", fade_in(9.0, -40.0F), false},
          Case{"faint sound, then music", faint_lead, false},
          Case{"groove noise", std::vector<float>(200, -52.0F), false}}) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = wavering_side(c.opening);
        const LevelStats stats = reference_stats(envelope);
        const std::vector<Gap> gaps = find_gaps(envelope, stats, silence_mask(envelope, stats));
        ASSERT_EQ(gaps.size(), 1U);
        EXPECT_EQ(gaps[0].in_fade_in, c.in_fade);
        const double at = cut_point(gaps[0], 0.0);
        const auto chosen = best_gap_near(at, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->doubts.has(Doubt::in_fade_in), c.in_fade);
    }
}

// A fade-in's first seconds lie under the groove noise, lifting each second of it a little over
// the gap's quietest: sound that holds the gap's noise 1 dB or more up for seconds before the
// music is the next track opening there, and the cut goes where it begins (to within the half
// second the noise is measured in). Noise lifted less, or for only a second, is the groove's own
// wander, and the cut stays at the music. A 20 s fade into a quiet opening is heard so from a
// little under 4 s into it, where it passes the silence threshold only 5.7 s in.
TEST(FindGaps, SoundLiftingTheGapsNoiseForSecondsStartsTheNextTrack) {
    struct Case {
        const char* name;
        Envelope envelope;
        double lo, hi;  // where the cut goes
    };
    for (const Case& c :
         {Case{"noise 2 dB up for 2.5 s", gap_in_music({{-60.0F, 700}, {-58.0F, 250}}), 11.5, 12.0},
          Case{"noise 1.2 dB up for 6 s", gap_in_music({{-60.0F, 350}, {-58.8F, 600}}), 8.0, 8.5},
          Case{"noise 0.5 dB up for 6 s", gap_in_music({{-60.0F, 350}, {-59.5F, 600}}), 14.5, 14.5},
          Case{"noise 2 dB up for 1 s", gap_in_music({{-60.0F, 850}, {-58.0F, 100}}), 14.5, 14.5},
          Case{"a 20 s fade into a quiet opening", wavering_side(fade_in(20.0, -44.0F)), 65.5,
               66.5}}) {
        SCOPED_TRACE(c.name);
        const LevelStats stats = reference_stats(c.envelope);
        const std::vector<Gap> gaps = find_gaps(c.envelope, stats, silence_mask(c.envelope, stats));
        ASSERT_EQ(gaps.size(), 1U);
        EXPECT_GE(cut_point(gaps[0], 0.0), c.lo - 1e-9);
        EXPECT_LE(cut_point(gaps[0], 0.0), c.hi + 1e-9);
    }
}

// Where the rumble hides a fade-in's first seconds in the plain levels, they lift the groove noise
// above the rumble instead, where it holds steadier still: the cut goes where that lift begins.
// A lift too small for a fade, or held for only a second, moves nothing.
TEST(FindGaps, SoundLiftingTheNoiseAboveTheRumbleForSecondsStartsTheNextTrack) {
    struct Case {
        const char* name;
        std::vector<Stretch> band;  // from the gap's start at 5 s; its music from 14.5 s
        double lo, hi;              // where the cut goes
    };
    const Envelope envelope = gap_in_music({{-60.0F, 950}});
    for (const Case& c :
         {Case{"1.2 dB up for 6 s", {{-75.0F, 350}, {-73.8F, 600}, {-40.0F, 300}}, 8.0, 8.5},
          Case{"2 dB up for 2.5 s", {{-75.0F, 700}, {-73.0F, 250}, {-40.0F, 300}}, 11.5, 12.0},
          Case{"0.5 dB up for 6 s", {{-75.0F, 350}, {-74.5F, 600}, {-40.0F, 300}}, 14.5, 14.5},
          Case{"2 dB up for 1 s", {{-75.0F, 850}, {-73.0F, 100}, {-40.0F, 300}}, 14.5, 14.5}}) {
        SCOPED_TRACE(c.name);
        const auto gaps = gaps_heard_above_rumble(envelope, 500, c.band);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_DOUBLE_EQ(gaps[0].end, 14.5);
        EXPECT_GE(cut_point(gaps[0], 0.0), c.lo - 1e-9);
        EXPECT_LE(cut_point(gaps[0], 0.0), c.hi + 1e-9);
    }
}

// A 12 s fade-in over the groove noise whose music, at -32 dB in full, sounds in `sounds` (seconds
// into the fade, the last running on), then 20 s of that music; a click of two windows at
// `click_at`, where that is not 0.
std::vector<float> sparse_fade_in(std::initializer_list<std::pair<double, double>> sounds,
                                  double click_at = 0.0) {
    const double noise = std::pow(10.0, -5.2);
    const double music = std::pow(10.0, -3.2);
    const auto click = static_cast<std::size_t>(std::lround(click_at * 100.0));
    std::vector<float> levels;
    for (std::size_t w = 0; w < 1200; ++w) {
        const double secs = static_cast<double>(w) / 100.0;
        const double gain = (static_cast<double>(w) + 0.5) / 1200.0;
        const bool sounding = std::ranges::any_of(
            sounds, [&](const auto& s) { return secs >= s.first && secs < s.second; });
        const double level = noise + (sounding ? gain * gain * music : 0.0);
        levels.push_back(click > 0 && w >= click && w < click + 2
                             ? -40.0F
                             : static_cast<float>(10.0 * std::log10(level)));
    }
    levels.insert(levels.end(), 2000, -32.0F);
    return levels;
}

// A 12 s fade-in whose music opens with one faint note, pauses, plays a faint phrase, pauses again
// and only then goes on: the gap runs up to where it goes on, and the swell in its last seconds
// is heard where the phrase climbs out of the noise, while the note, too short for a swell's half
// seconds, sounds 5 dB over the noise. Standing a faint pause apart from the swell, it starts the
// next track and the cut goes there, with no doubt of it. A note further off, or a click, moves
// nothing.
TEST(FindGaps, AFadeInsFirstFaintNoteBeforeItsSwellStartsIt) {
    struct Case {
        const char* name;
        std::vector<float> opening;
        double lo, hi;  // where the cut goes
    };
    // The fade starts at 62.5 s: the note at 64.4 s, the phrase at 65.05 s, the music at 67.0 s.
    for (const Case& c : {
             Case{"a faint note 0.45 s before a phrase",
                  sparse_fade_in({{1.9, 2.1}, {2.55, 3.7}, {4.5, 13.0}}), 64.35, 64.45},
             Case{"no note", sparse_fade_in({{2.55, 3.7}, {4.5, 13.0}}), 64.6, 65.1},
             Case{"the note 1 s before the phrase",
                  sparse_fade_in({{1.35, 1.55}, {2.55, 3.7}, {4.5, 13.0}}), 64.6, 65.1},
             Case{"a click 0.45 s before the phrase",
                  sparse_fade_in({{2.55, 3.7}, {4.5, 13.0}}, 2.08), 64.6, 65.1},
         }) {
        SCOPED_TRACE(c.name);
        const Envelope envelope = wavering_side(c.opening);
        const LevelStats stats = reference_stats(envelope);
        const std::vector<Gap> gaps = find_gaps(envelope, stats, silence_mask(envelope, stats));
        ASSERT_EQ(gaps.size(), 1U);
        const double at = cut_point(gaps[0], 0.0);
        EXPECT_GE(at, c.lo);
        EXPECT_LE(at, c.hi);
        const auto chosen = best_gap_near(at, 10.0, 0.0, 1000.0, gaps, 0.0);
        ASSERT_TRUE(chosen);
        EXPECT_TRUE(chosen->doubts.list().empty());
    }
}

}  // namespace
}  // namespace sondrel
