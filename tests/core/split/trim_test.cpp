#include "core/split/trim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "core/audio/level_segments.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace trim_test {

// Music at -20 dB over a floor of -60 dB; windows below -48 dB are silent.
constexpr LevelStats kStats{-60.0F, -20.0F, -48.0F};
constexpr float kMusic = -20.0F;
constexpr float kFloor = -60.0F;

using test::Segment;

// An envelope of 10 ms windows made of stretches of constant level, and its silence mask.
struct Levels {
    Envelope envelope;
    std::vector<bool> silent;

    explicit Levels(std::initializer_list<Segment> segments)
        : envelope(test::envelope_of(std::span<const Segment>(segments.begin(), segments.size()))) {
        for (float level : envelope.levels) silent.push_back(level < kStats.threshold_db);
    }

    std::optional<TrimResult> trim() const {
        return trim_side(envelope, kStats, silent, 0.0, envelope.duration_secs);
    }
};

// Window times are multiples of 0.01 s, exact only to rounding.
void expect_trim(const std::optional<TrimResult>& actual,
                 const std::optional<TrimResult>& expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!actual) return;
    EXPECT_NEAR(actual->start_secs, expected->start_secs, 1e-9);
    EXPECT_NEAR(actual->end_secs, expected->end_secs, 1e-9);
    EXPECT_EQ(actual->lead_in, expected->lead_in);
}

// The stretch of sound the trim left out, if any, to rounding.
void expect_left_out(const std::optional<TimeSpan>& actual,
                     const std::optional<TimeSpan>& expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!actual) return;
    EXPECT_NEAR(actual->start_secs, expected->start_secs, 1e-6);
    EXPECT_NEAR(actual->end_secs, expected->end_secs, 1e-6);
}

TEST(TrimScan, BridgesShortPausesInsideTheRangeOnly) {
    struct Case {
        const char* name;
        std::vector<bool> silent;
        std::vector<WindowRun> runs;
    };
    auto mask = [](std::initializer_list<std::pair<std::size_t, bool>> parts) {
        std::vector<bool> flags;
        for (auto [count, silent] : parts) flags.insert(flags.end(), count, silent);
        return flags;
    };
    const std::vector<Case> cases{
        {"all silent", mask({{500, true}}), {}},
        {"pause of 49 windows bridged", mask({{150, false}, {49, true}, {150, false}}), {{0, 349}}},
        {"pause of 50 windows kept",
         mask({{150, false}, {50, true}, {150, false}}),
         {{0, 150}, {200, 350}}},
        {"short pause at the range's start", mask({{20, true}, {150, false}}), {{20, 170}}},
        {"short pause at the range's end", mask({{150, false}, {20, true}}), {{0, 150}}},
        {"runs under a second dropped",
         mask({{99, false}, {60, true}, {100, false}}),
         {{159, 259}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_scan(0.01, c.silent, 0, c.silent.size()), c.runs);
    }
    // Runs come back in absolute windows.
    const std::vector<bool> shifted = mask({{100, true}, {150, false}, {100, true}});
    EXPECT_EQ(trim_scan(0.01, shifted, 50, 300), (std::vector<WindowRun>{{100, 250}}));
    EXPECT_THROW(trim_scan(0.01, shifted, 0, 351), InternalAssertion);
}

TEST(SoundSpans, MarksFaintRunsLoudOnlyWithAMusicLevelChunk) {
    const Levels levels({{1.0, kFloor},
                         {3.0, kMusic},
                         {1.0, kFloor},
                         {3.0, -45.0F},
                         {1.0, kFloor},
                         {2.0, -45.0F},
                         {1.0, -25.0F},
                         {1.0, kFloor}});
    const auto spans =
        sound_spans(levels.envelope, kStats, levels.silent, 0, levels.envelope.levels.size(), 100);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], (SoundSpan{1.0, 4.0, true}));
    EXPECT_EQ(spans[1], (SoundSpan{5.0, 8.0, false}));
    EXPECT_EQ(spans[2], (SoundSpan{9.0, 12.0, true}));
    EXPECT_THROW(sound_spans(levels.envelope, kStats, levels.silent, 0, 1300, 0),
                 InternalAssertion);
}

TEST(TrimSide, FindsTheMusicInsideGrooveNoise) {
    struct Case {
        const char* name;
        Levels levels;
        std::optional<TrimResult> result;
    };
    const std::vector<Case> cases{
        {"silent throughout", Levels({{10.0, kFloor}}), std::nullopt},
        {"plain music", Levels({{2.0, kFloor}, {30.0, kMusic}, {2.0, kFloor}}),
         TrimResult{2.0, 32.0, false}},
        {"faint run at the end dropped",
         Levels({{30.0, kMusic}, {1.0, kFloor}, {20.0, -42.0F}, {1.0, kFloor}}),
         TrimResult{0.0, 30.0, false}},
        {"one quiet burst after a pause stays",
         Levels({{30.0, kMusic}, {2.0, kFloor}, {1.5, -38.0F}, {1.0, kFloor}}),
         TrimResult{0.0, 33.5, false}},
        {"two quiet bursts after a pause dropped",
         Levels({{30.0, kMusic},
                 {2.0, kFloor},
                 {1.5, -38.0F},
                 {2.0, kFloor},
                 {1.5, -38.0F},
                 {1.0, kFloor}}),
         TrimResult{0.0, 30.0, false}},
        {"two quiet bursts before a pause dropped",
         Levels({{1.0, kFloor},
                 {1.5, -38.0F},
                 {2.0, kFloor},
                 {1.5, -38.0F},
                 {2.0, kFloor},
                 {30.0, kMusic}}),
         TrimResult{8.0, 38.0, false}},
        {"fade-in above the floor taken in",
         Levels({{1.0, kFloor}, {0.2, -52.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{1.0, 31.2, false}},
        {"decay above the floor taken in",
         Levels({{30.0, kMusic}, {0.04, -52.0F}, {0.04, -59.0F}, {0.04, -52.0F}, {2.0, kFloor}}),
         TrimResult{0.0, 30.12, false}},
        {"end moved to a quiet second within 5 s",
         Levels({{30.0, kMusic}, {1.0, kFloor}, {2.0, -120.0F}}), TrimResult{0.0, 31.0, false}},
        {"loud onset skipped",
         Levels({{1.0, kFloor}, {0.02, -5.0F}, {0.05, -45.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{1.02, 31.07, false}},
        {"loud hit after short hits is a note, not a needle drop",
         Levels({{1.0, kFloor},
                 {0.2, -15.0F},
                 {0.5, kFloor},
                 {0.2, -15.0F},
                 {0.5, kFloor},
                 {0.02, -5.0F},
                 {0.1, kMusic},
                 {0.05, -45.0F},
                 {30.0, kMusic},
                 {1.0, kFloor}}),
         TrimResult{1.0, 32.57, false}},
        {"lead-in groove noise skipped",
         Levels({{1.0, kFloor}, {5.0, -38.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{6.0, 36.0, true}},
        {"rising stretch is a fade, not lead-in",
         Levels({{1.0, kFloor}, {2.5, -45.0F}, {2.5, -38.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{1.0, 36.0, false}},
        {"lead-in longer than a minute kept",
         Levels({{1.0, kFloor}, {61.0, -38.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{1.0, 92.0, false}},
        {"lead-in shorter than half a second kept",
         Levels({{1.0, kFloor}, {0.4, -38.0F}, {30.0, kMusic}, {1.0, kFloor}}),
         TrimResult{1.0, 31.4, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_trim(c.levels.trim(), c.result);
    }
}

TEST(TrimSide, NeverTakesQuietMusicForGrooveNoise) {
    // A fade-in rising steadily from 14 to 24 dB above the floor: its halves differ by only 5 dB,
    // but it is music, not lead-in groove noise.
    Levels fade({{1.0, kFloor}});
    for (int i = 0; i < 400; ++i)
        fade.envelope.levels.push_back(-46.0F + 10.0F * static_cast<float>(i) / 400.0F);
    for (int i = 0; i < 3000; ++i) fade.envelope.levels.push_back(kMusic);
    for (int i = 0; i < 100; ++i) fade.envelope.levels.push_back(kFloor);
    fade.envelope.duration_secs = 0.01 * static_cast<double>(fade.envelope.levels.size());
    fade.silent.clear();
    for (float level : fade.envelope.levels) fade.silent.push_back(level < kStats.threshold_db);
    expect_trim(fade.trim(), TrimResult{1.0, 35.0, false});

    // Quiet music leaping 13 dB between its notes, where the steady noise of a lead-in groove
    // would stay level: the analysis cannot tell, so the start stays and is marked doubtful.
    Levels leaping({{1.0, kFloor}});
    for (int i = 0; i < 501; ++i) leaping.envelope.levels.push_back(i % 3 == 2 ? -33.0F : -46.0F);
    for (int i = 0; i < 3000; ++i) leaping.envelope.levels.push_back(kMusic);
    for (int i = 0; i < 100; ++i) leaping.envelope.levels.push_back(kFloor);
    leaping.envelope.duration_secs = 0.01 * static_cast<double>(leaping.envelope.levels.size());
    leaping.silent.clear();
    for (float level : leaping.envelope.levels) {
        leaping.silent.push_back(level < kStats.threshold_db);
    }
    auto kept = leaping.trim();
    expect_trim(kept, TrimResult{1.0, 36.01, false});
    EXPECT_TRUE(kept->doubtful_start);
    EXPECT_FALSE(Levels({{1.0, kFloor}, {5.0, -38.0F}, {30.0, kMusic}, {1.0, kFloor}})
                     .trim()
                     ->doubtful_start);

    // A first note of 0.4 s, 0.8 s before the music: too short for a run of sound, yet music.
    const Levels note({{1.0, kFloor}, {0.4, -40.0F}, {0.8, kFloor}, {30.0, kMusic}, {1.0, kFloor}});
    expect_trim(note.trim(), TrimResult{1.0, 32.2, false});
    // The same note 2 s before the music stays out.
    const Levels apart(
        {{1.0, kFloor}, {0.4, -40.0F}, {2.0, kFloor}, {30.0, kMusic}, {1.0, kFloor}});
    expect_trim(apart.trim(), TrimResult{3.4, 33.4, false});
}

// Appends `seconds` of 20 ms notes 8 dB above the floor, one every 0.2 s: faint sound that the
// silence mask counts as silent.
void append_faint_notes(Levels& levels, int notes) {
    for (int i = 0; i < notes * 20; ++i) {
        levels.envelope.levels.push_back(i % 20 < 3 ? kFloor + 8.0F : kFloor);
    }
}

Levels finished(Levels levels) {
    levels.envelope.duration_secs = 0.01 * static_cast<double>(levels.envelope.levels.size());
    levels.silent.clear();
    for (float level : levels.envelope.levels) levels.silent.push_back(level < kStats.threshold_db);
    return levels;
}

// Stretches before the music that the lead-in test would skip as groove noise, yet that may be
// quiet music: the start stays at the first sound and asks for a look.
TEST(TrimSide, KeepsAStartThatMayBeQuietMusic) {
    // A phrase clearly above the floor that falls silent again before the music: groove noise
    // the silence mask hears goes on unbroken.
    const Levels phrase({{1.0, kFloor}, {1.5, -38.0F}, {3.0, kFloor}, {30.0, kMusic}, {1.0, kFloor}});
    auto kept = phrase.trim();
    expect_trim(kept, TrimResult{1.0, 35.5, false});
    EXPECT_TRUE(kept->doubtful_start);

    // A slow fade-in, 4 dB up over four seconds: too slow for the halves or quarters to tell it
    // from noise for sure, too steady a rise for groove noise.
    Levels slow_fade({{1.0, kFloor}});
    for (int i = 0; i < 400; ++i) {
        slow_fade.envelope.levels.push_back(-40.0F + 4.5F * static_cast<float>(i) / 400.0F);
    }
    slow_fade.envelope.levels.insert(slow_fade.envelope.levels.end(), 3000, kMusic);
    slow_fade.envelope.levels.insert(slow_fade.envelope.levels.end(), 100, kFloor);
    kept = finished(slow_fade).trim();
    expect_trim(kept, TrimResult{1.0, 35.0, false});
    EXPECT_TRUE(kept->doubtful_start);

    // A steady stretch 22 dB over the groove noise, as loud as the lead-in groove noise skipped
    // above, but for 12 s: longer than a lead-in groove plays, so it may be a pad or a drone
    // opening the music; for 1 s, shorter than one turn of the lead-in groove, so it may be the
    // music's quiet first notes. Lasting 2 or 8 s, it is skipped as before.
    struct Steady {
        double secs;
        TrimResult result;
        bool doubtful;
    };
    for (const Steady& c : {Steady{12.0, TrimResult{1.0, 43.0, false}, true},
                            Steady{8.0, TrimResult{9.0, 39.0, true}, false},
                            Steady{2.0, TrimResult{3.0, 33.0, true}, false},
                            Steady{1.0, TrimResult{1.0, 32.0, false}, true}}) {
        SCOPED_TRACE(c.secs);
        kept = Levels({{1.0, kFloor}, {c.secs, -38.0F}, {30.0, kMusic}, {1.0, kFloor}}).trim();
        expect_trim(kept, c.result);
        EXPECT_EQ(kept->doubtful_start, c.doubtful);
    }

    // Under loud rumble the silence mask hears sound only a few dB over the groove noise: a quiet
    // opening 8 dB over it for 20 s is longer than a lead-in groove plays, so it is kept and asks
    // for a look; for 5 s, or only 3 dB over the noise, it is skipped as lead-in groove.
    struct Quiet {
        double secs;
        float level;
        TrimResult result;
        bool doubtful;
    };
    for (const Quiet& c : {Quiet{20.0, kFloor + 8.0F, TrimResult{1.0, 51.0, false}, true},
                           Quiet{5.0, kFloor + 8.0F, TrimResult{6.0, 36.0, true}, false},
                           Quiet{20.0, kFloor + 3.0F, TrimResult{21.0, 51.0, true}, false}}) {
        SCOPED_TRACE(testing::Message() << c.secs << " s at " << c.level << " dB");
        Levels quiet({{1.0, kFloor}, {c.secs, c.level}, {30.0, kMusic}, {1.0, kFloor}});
        for (std::size_t i = 0; i < quiet.silent.size(); ++i) {
            quiet.silent[i] = quiet.envelope.levels[i] < kFloor + 2.0F;
        }
        kept = quiet.trim();
        expect_trim(kept, c.result);
        EXPECT_EQ(kept->doubtful_start, c.doubtful);
    }

    // Sparse short notes 16 dB over a quiet bed: the upper quartile lies on the bed, flat as
    // groove noise, but a tenth of the stretch leaps well above it.
    Levels sparse({{1.0, kFloor}});
    for (int i = 0; i < 500; ++i) sparse.envelope.levels.push_back(i % 50 < 44 ? -46.0F : -30.0F);
    sparse.envelope.levels.insert(sparse.envelope.levels.end(), 3000, kMusic);
    sparse.envelope.levels.insert(sparse.envelope.levels.end(), 100, kFloor);
    kept = finished(sparse).trim();
    expect_trim(kept, TrimResult{1.0, 36.0, false});
    EXPECT_TRUE(kept->doubtful_start);
}

// A loud sound right at the start that falls quiet at once, 0.05 s before the music at -20 dB:
// the needle's click, over in a few milliseconds, is trimmed away; a hit of the music, ringing on
// for a tenth of a second or more, stays in; a sound in between may be either, so it stays in and
// the start asks for a look.
TEST(TrimSide, KeepsAHitOpeningTheMusic) {
    struct Case {
        const char* name;
        std::vector<Segment> onset;  // after 1 s of groove noise
        double start;
        bool doubtful;
    };
    const std::vector<Case> cases{
        {"click of 10 ms", {{0.01, -2.0F}}, 1.01, false},
        {"click of 20 ms", {{0.01, -2.0F}, {0.01, -30.0F}}, 1.02, false},
        {"sound of 50 ms", {{0.02, -5.0F}, {0.03, -30.0F}}, 1.0, true},
        {"hit ringing for 0.12 s", {{0.02, -5.0F}, {0.1, kMusic}}, 1.0, false},
        {"hit decaying over 0.2 s", {{0.05, -12.0F}, {0.15, -32.0F}}, 1.0, false},
        {"hit decaying over 0.26 s", {{0.03, -10.0F}, {0.08, -25.0F}, {0.15, -36.0F}}, 1.0, false},
    };
    const auto windows = [](double secs) {
        return static_cast<std::size_t>(std::llround(secs * 100.0));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels side({{1.0, kFloor}});
        std::vector<float>& levels = side.envelope.levels;
        double music = 1.05;
        for (const Segment& part : c.onset) {
            levels.insert(levels.end(), windows(part.secs), part.level);
            music += part.secs;
        }
        levels.insert(levels.end(), 5, -45.0F);
        levels.insert(levels.end(), 3000, kMusic);
        levels.insert(levels.end(), 100, kFloor);
        const auto kept = finished(side).trim();
        expect_trim(kept, TrimResult{c.start, music + 30.0, false});
        EXPECT_EQ(kept->doubtful_start, c.doubtful);
    }
}

// Sound before the music that the trim leaves out: a note clearly above the groove noise may be
// the music's first, so the start asks for a look; clicks and blips too short for a note do not.
TEST(TrimSide, AsksForALookAtANoteLeftOutBeforeTheStart) {
    struct Case {
        const char* name;
        Levels levels;
        double start;
        bool doubtful;
    };
    const std::vector<Case> cases{
        {"note 2 s before the music",
         Levels({{1.0, kFloor}, {0.4, -40.0F}, {2.0, kFloor}, {30.0, kMusic}, {1.0, kFloor}}), 3.4,
         true},
        {"quiet bursts dropped before a pause",
         Levels({{1.0, kFloor},
                 {1.5, -38.0F},
                 {2.0, kFloor},
                 {1.5, -38.0F},
                 {2.0, kFloor},
                 {30.0, kMusic},
                 {1.0, kFloor}}),
         8.0, true},
        {"clicks",
         Levels({{1.0, kFloor},
                 {0.02, -5.0F},
                 {1.0, kFloor},
                 {0.02, -10.0F},
                 {1.5, kFloor},
                 {30.0, kMusic},
                 {1.0, kFloor}}),
         3.54, false},
        {"blip of 50 ms",
         Levels({{1.0, kFloor}, {0.05, -30.0F}, {2.5, kFloor}, {30.0, kMusic}, {1.0, kFloor}}),
         3.55, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = c.levels.trim();
        ASSERT_TRUE(kept);
        EXPECT_NEAR(kept->start_secs, c.start, 1e-9);
        EXPECT_FALSE(kept->lead_in);
        EXPECT_EQ(kept->doubtful_start, c.doubtful);
    }
}

// Faint sound between the digital silence before a side and its music, under the silence
// threshold: a quiet piece swelling a few dB above the groove noise for longer than a lead-in
// groove plays is shown with the start asking for a look, never dropped unseen, while steady
// groove noise, a lead-in too short for a piece, or a flutter of 1 dB stay lead-in groove.
TEST(TrimSide, ShowsAQuietPieceLeftOutBeforeTheStart) {
    struct Case {
        const char* name;
        double secs;  // of the swell, 4 s after the digital silence
        float level;
        double groove_after;  // of steady groove noise between the swell and the music
        std::optional<TimeSpan> left_out_before;
    };
    const std::vector<Case> cases{
        {"a quiet piece 3 dB above the groove noise", 20.0, kFloor + 3.0F, 4.0,
         TimeSpan{2.0, 30.0}},
        {"a quiet piece 2.5 dB above it", 30.0, kFloor + 2.5F, 2.0, TimeSpan{2.0, 38.0}},
        {"steady groove noise", 20.0, kFloor, 4.0, std::nullopt},
        {"a flutter of 1 dB", 20.0, kFloor + 1.0F, 4.0, std::nullopt},
        {"a swell of a second", 1.0, kFloor + 3.0F, 20.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels({{2.0, kFloor - 15.0F},
                             {4.0, kFloor},
                             {c.secs, c.level},
                             {c.groove_after, kFloor},
                             {30.0, kMusic},
                             {1.0, kFloor}});
        const auto trimmed = levels.trim();
        ASSERT_TRUE(trimmed);
        const double music = 6.0 + c.secs + c.groove_after;
        EXPECT_NEAR(trimmed->start_secs, music, 1e-9);
        EXPECT_FALSE(trimmed->lead_in);
        expect_left_out(trimmed->left_out_before, c.left_out_before);
        EXPECT_EQ(trimmed->doubtful_start, c.left_out_before.has_value());
    }
}

// An ambience opening the side, 15 dB above the groove noise yet 25 dB under the music, in bursts
// of 2 s between half-second dips the silence mask hears as silent, then 2 s of groove noise:
// going on longer than a lead-in groove plays, it is the side's first piece and stays; bursts that
// last no longer than a lead-in may be the needle finding the groove.
TEST(TrimSide, KeepsAQuietAmbienceOpeningTheSide) {
    struct Case {
        const char* name;
        int bursts;
        double start;
    };
    for (const Case& c : {Case{"30 s of ambience", 12, 1.0}, Case{"5 s of it", 2, 8.0}}) {
        SCOPED_TRACE(c.name);
        Levels levels({{1.0, kFloor}});
        for (int burst = 0; burst < c.bursts; ++burst) {
            for (int i = 0; i < 250; ++i) {
                levels.envelope.levels.push_back(i < 200 ? -45.0F : -50.0F);
            }
        }
        for (int i = 0; i < 200; ++i) levels.envelope.levels.push_back(kFloor);
        for (int i = 0; i < 3000; ++i) levels.envelope.levels.push_back(kMusic);
        for (int i = 0; i < 100; ++i) levels.envelope.levels.push_back(kFloor);
        const auto trimmed = finished(levels).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->start_secs, c.start, 1e-9);
        EXPECT_NEAR(trimmed->end_secs, 3.0 + 2.5 * c.bursts + 30.0, 1e-9);
    }
}

// A quiet intro whose phrases swell a few dB above the groove noise, under the silence threshold,
// and pause before the music: a phrase of a second or more ending at most 2 s before the sound
// after it is kept, further ahead it is left out, and either way the start asks for a look;
// steady groove noise, the needle's thump and a flutter of the noise stay lead-in groove.
TEST(TrimSide, KeepsAFaintPhrasePausingBeforeTheMusic) {
    struct Case {
        const char* name;
        std::vector<Segment> head;  // after 3 s of groove noise, before the music
        double start;
        bool doubtful;
    };
    const std::vector<Case> cases{
        {"a phrase 6 dB up, 1.2 s before the music",
         {{1.8, kFloor + 6.0F}, {1.2, kFloor}},
         3.0,
         true},
        {"two phrases 3 dB up, each 1.5 s before the next sound",
         {{1.2, kFloor + 3.0F}, {1.5, kFloor}, {1.5, kFloor + 3.0F}, {1.5, kFloor}},
         3.0,
         true},
        {"a phrase 4 dB up, 4 s before the music",
         {{1.5, kFloor + 4.0F}, {4.0, kFloor}},
         8.5,
         true},
        {"steady groove noise", {{4.0, kFloor}}, 7.0, false},
        {"the needle's thump", {{0.3, kFloor + 10.0F}, {1.2, kFloor}}, 4.5, false},
        {"a flutter of 1 dB", {{1.8, kFloor + 1.0F}, {1.2, kFloor}}, 6.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> segments{{3.0, kFloor}};
        segments.insert(segments.end(), c.head.begin(), c.head.end());
        segments.push_back({30.0, kMusic});
        segments.push_back({1.0, kFloor});
        Levels side({});
        side.envelope = test::envelope_of(segments);
        const auto trimmed = finished(side).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->start_secs, c.start, 1e-9);
        EXPECT_FALSE(trimmed->lead_in);
        EXPECT_EQ(trimmed->doubtful_start, c.doubtful);
    }

    // Nor is a step in the groove noise a phrase: digital silence before the needle drops into
    // the lead-in groove, or louder groove noise running on from before the side.
    struct Step {
        const char* name;
        Levels levels;
        double start;
    };
    const std::vector<Step> steps{
        {"digital silence before the lead-in groove",
         Levels({{2.0, kFloor - 15.0F}, {3.0, kFloor}, {30.0, kMusic}, {1.0, kFloor}}), 5.0},
        {"louder groove noise before the lead-in groove",
         Levels({{6.0, kFloor + 5.0F}, {1.0, kFloor}, {30.0, kMusic}, {1.0, kFloor}}), 7.0},
    };
    for (const Step& c : steps) {
        SCOPED_TRACE(c.name);
        const auto trimmed = c.levels.trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->start_secs, c.start, 1e-9);
        EXPECT_FALSE(trimmed->doubtful_start);
    }
}

// A slow fade-in opening the side after 5 s of groove noise that wanders by half a dB, rising
// 4 dB a second from 40 dB under that noise: its seconds lift the noise a little, one after
// another, from 13 s on, long before it passes the silence threshold or plainly lifts the noise.
// Those seconds are the music's start, and the start asks for a look. Music starting at once
// after the wandering noise starts there.
TEST(TrimSide, KeepsAFadeInBuriedInTheLeadInGroove) {
    struct Case {
        const char* name;
        bool fade;
        double earliest;
        double latest;
        bool doubtful;
    };
    for (const Case& c : {Case{"a fade-in from under the noise", true, 12.5, 13.5, true},
                          Case{"music after the noise", false, 5.0, 5.0, false}}) {
        SCOPED_TRACE(c.name);
        Levels side({});
        std::vector<float>& levels = side.envelope.levels;
        for (int i = 0; i < 500; ++i) levels.push_back(kFloor + (i / 50 % 2 == 0 ? 0.0F : 0.5F));
        for (float fade = kFloor - 40.0F; c.fade && fade < kMusic; fade += 0.04F) {
            const double power = std::pow(10.0, kFloor / 10.0) + std::pow(10.0, fade / 10.0);
            levels.push_back(static_cast<float>(10.0 * std::log10(power)));
        }
        for (int i = 0; i < 3000; ++i) levels.push_back(kMusic);
        for (int i = 0; i < 100; ++i) levels.push_back(kFloor);
        const auto trimmed = finished(side).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_GE(trimmed->start_secs, c.earliest - 1e-9);
        EXPECT_LE(trimmed->start_secs, c.latest + 1e-9);
        EXPECT_EQ(trimmed->doubtful_start, c.doubtful);
    }
}

// Short loud sounds before the music at 2.8 s: a beat opening the music is kept and asks for a
// look, while the needle's clicks, which stop dead or fall at random, are still trimmed away.
TEST(TrimSide, KeepsABeatOfTicksOpeningTheMusic) {
    struct Case {
        const char* name;
        std::vector<double> ticks;  // onsets, each followed by groove noise to the next sound
        double tick_secs;
        double start;
        bool doubtful;
    };
    const std::vector<Case> cases{
        {"ticks ringing for 40 ms keep time", {1.0, 1.6, 2.2}, 0.04, 1.0, true},
        {"clicks stopping after 20 ms", {1.0, 1.6, 2.2}, 0.02, 2.8, false},
        // Only the tick joined to the music is kept, as a faint start.
        {"ticks out of time", {1.0, 1.25, 2.2}, 0.04, 2.2, true},
    };
    const auto windows = [](double secs) {
        return static_cast<std::size_t>(std::llround(secs * 100.0));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels side({{1.0, kFloor}});
        std::vector<float>& levels = side.envelope.levels;
        for (const double tick : c.ticks) {
            levels.resize(windows(tick), kFloor);
            levels.insert(levels.end(), windows(c.tick_secs), -30.0F);
        }
        levels.resize(windows(2.8), kFloor);
        levels.insert(levels.end(), 3000, kMusic);
        levels.insert(levels.end(), 100, kFloor);
        const auto kept = finished(side).trim();
        expect_trim(kept, TrimResult{c.start, 32.8, false});
        EXPECT_EQ(kept->doubtful_start, c.doubtful);
    }
}

TEST(TrimSide, KeepsTheFaintEdgesOfTheMusic) {
    // A first note of 0.6 s, then a 30 ms blip too short for a note, then the music: the blip
    // does not stop the search for the note.
    const Levels blip({{1.0, kFloor},
                       {0.6, -40.0F},
                       {0.6, kFloor},
                       {0.03, -40.0F},
                       {0.6, kFloor},
                       {30.0, kMusic},
                       {1.0, kFloor}});
    auto kept = blip.trim();
    expect_trim(kept, TrimResult{1.0, 32.83, false});
    EXPECT_FALSE(kept->doubtful_start);

    // A second of faint notes before the music, at a level the silence mask counts as silent: it
    // is kept, and the start asks for a look.
    Levels fade_in({{2.0, kFloor}});
    append_faint_notes(fade_in, 5);
    fade_in.envelope.levels.insert(fade_in.envelope.levels.end(), 3000, kMusic);
    fade_in.envelope.levels.insert(fade_in.envelope.levels.end(), 100, kFloor);
    kept = finished(fade_in).trim();
    expect_trim(kept, TrimResult{2.0, 33.0, false});
    EXPECT_TRUE(kept->doubtful_start);

    // A faint opening of 60 ms rising 4 dB out of the lead-in noise, a third of a second before
    // the music, wherever it falls against the steps of the search.
    for (double before : {0.3, 0.33, 0.36}) {
        SCOPED_TRACE(before);
        const Levels opening(
            {{2.0, kFloor}, {0.06, kFloor + 4.0F}, {before, kFloor}, {30.0, kMusic}, {1.0, kFloor}});
        EXPECT_NEAR(opening.trim()->start_secs, 2.0, 0.03);
    }

    // A fade-in rising out of a second of lead-in groove noise and lasting longer than it, below
    // the silence threshold and dipping to the floor now and then: the noise it is judged against
    // is the groove's own, not raised by the fade.
    Levels long_fade({{1.0, kFloor}});
    for (int i = 0; i < 300; ++i) {
        const float rise = kFloor + 5.0F + 2.0F * static_cast<float>(i / 100);
        long_fade.envelope.levels.push_back(i % 5 == 4 ? kFloor : rise);
    }
    long_fade.envelope.levels.insert(long_fade.envelope.levels.end(), 3000, kMusic);
    long_fade.envelope.levels.insert(long_fade.envelope.levels.end(), 100, kFloor);
    kept = finished(long_fade).trim();
    expect_trim(kept, TrimResult{1.0, 34.0, false});
    EXPECT_TRUE(kept->doubtful_start);

    // The faint notes of a fade-out's tail before the run-out groove stay in the side.
    Levels fade_out({{1.0, kFloor}, {30.0, kMusic}});
    append_faint_notes(fade_out, 5);
    fade_out.envelope.levels.insert(fade_out.envelope.levels.end(), 300, kFloor);
    kept = finished(fade_out).trim();
    expect_trim(kept, TrimResult{1.0, 31.83, false});
    EXPECT_FALSE(kept->doubtful_start);
}

TEST(TrimSide, ShowsSoundLeftOutAfterTheEnd) {
    const Levels faint({{30.0, kMusic}, {1.0, kFloor}, {20.0, -42.0F}, {1.0, kFloor}});
    auto trimmed = faint.trim();
    ASSERT_TRUE(trimmed);
    EXPECT_NEAR(trimmed->end_secs, 30.0, 1e-9);
    // The stretch shown starts at the side's end: the pause before the left-out sound may be a
    // pause inside the music, and no second between the two may go unshown.
    ASSERT_TRUE(trimmed->left_out);
    EXPECT_NEAR(trimmed->left_out->start_secs, 30.0, 1e-9);
    EXPECT_NEAR(trimmed->left_out->end_secs, 51.0, 1e-9);

    const Levels bursts({{30.0, kMusic},
                         {2.0, kFloor},
                         {1.5, -38.0F},
                         {2.0, kFloor},
                         {1.5, -38.0F},
                         {1.0, kFloor}});
    trimmed = bursts.trim();
    ASSERT_TRUE(trimmed);
    ASSERT_TRUE(trimmed->left_out);
    EXPECT_NEAR(trimmed->left_out->start_secs, 30.0, 1e-9);
    EXPECT_NEAR(trimmed->left_out->end_secs, 37.0, 1e-9);

    // Sound above the threshold but within 12 dB of the floor is groove noise: nothing to show.
    const LevelStats low{-60.0F, -20.0F, -54.0F};
    Levels noise({{30.0, kMusic}, {1.0, kFloor}, {20.0, -50.0F}, {1.0, kFloor}});
    noise.silent.clear();
    for (float level : noise.envelope.levels) noise.silent.push_back(level < low.threshold_db);
    trimmed = trim_side(noise.envelope, low, noise.silent, 0.0, noise.envelope.duration_secs);
    ASSERT_TRUE(trimmed);
    EXPECT_NEAR(trimmed->end_secs, 30.0, 1e-9);
    EXPECT_FALSE(trimmed->left_out);

    // Nothing dropped, nothing left out.
    EXPECT_FALSE(Levels({{2.0, kFloor}, {30.0, kMusic}, {2.0, kFloor}}).trim()->left_out);
}

// Appends `notes` notes of `secs` at `level`, each after a pause of `pause` seconds at the floor.
void append_sparse_notes(Levels& levels, int notes, double pause, double secs, float level) {
    for (int i = 0; i < notes; ++i) {
        levels.envelope.levels.insert(levels.envelope.levels.end(),
                                      static_cast<std::size_t>(std::llround(pause * 100.0)), kFloor);
        levels.envelope.levels.insert(levels.envelope.levels.end(),
                                      static_cast<std::size_t>(std::llround(secs * 100.0)), level);
    }
}

TEST(TrimSide, KeepsTheSparseNotesOfAnEnding) {
    struct Case {
        const char* name;
        double pause;  // before each note
        double note;
        float level;
        int notes;
        double end;  // of the side
        std::optional<TimeSpan> left_out;
    };
    // Music to 30 s, then the notes, then 3 s of run-out groove.
    const std::vector<Case> cases{
        // Notes under a second with pauses of more than half a second: no run for the scan, yet
        // the music's last notes.
        {"sparse notes kept", 1.2, 0.6, -25.0F, 6, 30.0 + 6 * 1.8, std::nullopt},
        {"quiet sparse notes kept", 1.9, 0.3, -38.0F, 3, 30.0 + 3 * 2.2, std::nullopt},
        // Notes further apart than 2 s stay out, but they are shown.
        {"notes far apart shown", 2.5, 0.6, -25.0F, 3, 30.0, TimeSpan{30.0, 39.3}},
        // Run-out clicks: far too short for notes, neither kept nor shown.
        {"run-out clicks", 1.78, 0.02, -10.0F, 5, 30.0, std::nullopt},
        // Sound within 12 dB of the floor may be groove noise, or the music's faint last notes:
        // audibly above the noise, it stays out but is shown; barely above it, it is noise.
        {"faint notes shown", 1.2, 0.6, -50.0F, 4, 30.0, TimeSpan{30.0, 37.2}},
        {"noise bursts", 1.2, 0.6, -56.0F, 4, 30.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels levels({{1.0, kFloor}, {29.0, kMusic}});
        append_sparse_notes(levels, c.notes, c.pause, c.note, c.level);
        levels.envelope.levels.insert(levels.envelope.levels.end(), 300, kFloor);
        const auto trimmed = finished(levels).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->start_secs, 1.0, 1e-9);
        EXPECT_NEAR(trimmed->end_secs, c.end, 1e-6);
        expect_left_out(trimmed->left_out, c.left_out);
    }
}

// On a quiet side the silence threshold may lie under the groove noise, and the silence mask hears
// the lead-in and the run-out as sound.
TEST(TrimSide, TrimsGrooveNoiseTheSilenceMaskHears) {
    struct Case {
        const char* name;
        LevelStats stats;
        Levels levels;
        TrimResult result;
    };
    const LevelStats under_noise{kFloor, kMusic, -62.0F};
    // Music only 4 dB above the floor: its median lies near the noise.
    const LevelStats quiet_side{kFloor, -56.0F, -66.0F};
    const std::vector<Case> cases{
        {"run-out groove after the music",
         under_noise,
         Levels({{1.0, -70.0F}, {30.0, kMusic}, {8.0, -59.5F}}),
         TrimResult{1.0, 31.0, false}},
        {"a quiet last piece stays, its run-out goes",
         under_noise,
         Levels({{1.0, -70.0F}, {30.0, kMusic}, {10.0, -54.0F}, {8.0, -59.5F}}),
         TrimResult{1.0, 41.0, false}},
        {"lead-in and run-out of a quiet side",
         quiet_side,
         Levels({{2.5, -59.8F}, {60.0, -55.0F}, {8.0, -59.8F}}),
         TrimResult{2.5, 62.5, true}},
        {"a lead-in longer than a few turns of the record is no lead-in",
         quiet_side,
         Levels({{9.0, -59.8F}, {60.0, -55.0F}, {8.0, -59.8F}}),
         TrimResult{0.0, 69.0, false}},
        {"noise well above the floor is no groove noise to cut",
         under_noise,
         Levels({{1.0, -70.0F}, {30.0, kMusic}, {8.0, -55.0F}}),
         TrimResult{1.0, 39.0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> silent;
        for (float level : c.levels.envelope.levels) silent.push_back(level < c.stats.threshold_db);
        const auto trimmed = trim_side(c.levels.envelope, c.stats, silent, 0.0,
                                       c.levels.envelope.duration_secs);
        expect_trim(trimmed, c.result);
    }
}

// A quiet hidden piece swelling a few dB above the run-out groove, below the silence threshold: it
// is shown for the user to decide, never dropped unseen.
TEST(TrimSide, ShowsAQuietSwellInTheRunOut) {
    struct Case {
        const char* name;
        double secs;  // of the swell, 10 s into the run-out
        float level;
        std::optional<TimeSpan> left_out;
    };
    const std::vector<Case> cases{
        {"a swell 6 dB above the groove noise", 5.0, kFloor + 6.0F, TimeSpan{31.0, 46.0}},
        {"a long swell 4.5 dB above it", 12.0, kFloor + 4.5F, TimeSpan{31.0, 53.0}},
        {"a swell of a second is groove noise", 1.2, kFloor + 6.0F, std::nullopt},
        {"a swell 3 dB above it is groove noise", 5.0, kFloor + 3.0F, std::nullopt},
        {"no swell at all", 0.0, kFloor, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels(
            {{1.0, kFloor}, {30.0, kMusic}, {10.0, kFloor}, {c.secs, c.level}, {10.0, kFloor}});
        const auto trimmed = levels.trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->end_secs, 31.0, 1e-9);
        expect_left_out(trimmed->left_out, c.left_out);
    }
}

// Appends `secs` of windows repeating `cycle`: a level that flickers as quiet music and crackle do.
void append_cycle(Levels& levels, double secs, std::initializer_list<float> cycle) {
    const auto windows = static_cast<std::size_t>(std::llround(secs * 100.0));
    for (std::size_t i = 0; i < windows; ++i) {
        levels.envelope.levels.push_back(*(cycle.begin() + i % cycle.size()));
    }
}

// Appends `secs` of a level that drops to `low` for 50 ms in every 150: the silence mask and the
// windows one by one lose it, the median of every second holds it.
void append_flickering(Levels& levels, double secs, float level, float low) {
    append_cycle(levels, secs,
                 {level, level, level, level, level, level, level, level, level, level, low, low,
                  low, low, low});
}

// The last seconds of a fade-out sink slowly into the run-out groove a few dB above its noise,
// under the silence threshold: they belong to the last track. The groove's own noise, however
// it wanders, stays out.
TEST(TrimSide, KeepsAFadeOutSinkingIntoTheRunOut) {
    struct Stretch {
        double secs;
        float level;
    };
    struct Case {
        const char* name;
        std::vector<Stretch> tail;  // flickering, after 30 s of music
        std::vector<Stretch> run_out;
        double end;  // within half a second of the fade's last sound
    };
    constexpr float kGroove = kFloor + 2.0F;
    const std::vector<Case> cases{
        {"a fade-out 8, 5 and 3 dB above the groove",
         {{2.0, kGroove + 8.0F}, {2.0, kGroove + 5.0F}, {2.0, kGroove + 3.0F}},
         {{20.0, kGroove}},
         37.1},
        {"a fade-out dipping to the groove for a third of a second",
         {{2.0, kGroove + 5.0F}, {0.3, kGroove}, {2.0, kGroove + 4.0F}},
         {{20.0, kGroove}},
         35.0},
        {"groove noise wandering slowly down",
         {{8.0, kGroove + 2.0F}, {4.0, kGroove + 1.2F}},
         {{20.0, kGroove}},
         31.1},
        {"steady sound running on into the needle's lift",
         {{8.0, kGroove + 3.0F}},
         {{20.0, kFloor - 30.0F}},
         31.1},
        {"sound never reaching the groove within a fade's length",
         {{25.0, kGroove + 4.0F}},
         {{20.0, kGroove}},
         31.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels levels({{1.0, kFloor}, {30.0, kMusic}});
        for (const Stretch& stretch : c.tail) {
            append_flickering(levels, stretch.secs, stretch.level, kGroove);
        }
        for (const Stretch& stretch : c.run_out) {
            append_cycle(levels, stretch.secs, {stretch.level});
        }
        const auto trimmed = finished(levels).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->start_secs, 1.0, 1e-9);
        EXPECT_NEAR(trimmed->end_secs, c.end, 1e-6);
    }
}

// A quiet hidden piece whose gusts lift the loudest tenth of its seconds over the crackle of the
// run-out groove while its median stays at the groove's: shown, while the crackle is not.
TEST(TrimSide, ShowsAPieceThatOnlyLiftsTheGroovesPeaks) {
    struct Case {
        const char* name;
        double secs;  // of the piece, 10 s into the run-out
        float peaks;  // its loudest windows
        std::optional<TimeSpan> left_out;
    };
    constexpr float kGroove = kFloor + 2.0F;
    constexpr float kCrackle = kGroove + 6.0F;
    const std::vector<Case> cases{
        {"gusts 3 dB over the crackle for 6 s", 6.0, kCrackle + 3.0F, TimeSpan{31.0, 47.0}},
        {"gusts 3 dB over it for 2 s are crackle", 2.0, kCrackle + 3.0F, std::nullopt},
        {"gusts at its level are crackle", 6.0, kCrackle, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Levels levels({{1.0, kFloor}, {30.0, kMusic}});
        // Crackle in one window of ten, the piece's gusts in two of ten.
        const std::initializer_list<float> crackled{kGroove, kGroove, kGroove, kGroove, kGroove,
                                                    kGroove, kGroove, kGroove, kGroove, kCrackle};
        append_cycle(levels, 10.0, crackled);
        append_cycle(levels, c.secs,
                     {kGroove, kGroove, kGroove, kGroove, c.peaks, kGroove, kGroove, kGroove,
                      kGroove, c.peaks});
        append_cycle(levels, 15.0, crackled);
        const auto trimmed = finished(levels).trim();
        ASSERT_TRUE(trimmed);
        EXPECT_NEAR(trimmed->end_secs, 31.0, 1e-9);
        expect_left_out(trimmed->left_out, c.left_out);
    }
}

TEST(FadesThrough, TellsTheDipOfAFadeFromAGapDownToTheGroove) {
    struct Case {
        const char* name;
        float gap;     // 10 s to 15 s, after a quiet piece at -40 dB
        float after;   // 15 s to 18 s, before the run-out groove at the floor + 2 dB
        double limit;  // of the run-out
        bool fades;
    };
    const std::vector<Case> cases{
        {"a dip 6 dB above the groove", kFloor + 8.0F, kFloor + 10.0F, 33.0, true},
        {"a gap down to the groove", kFloor + 2.5F, kFloor + 10.0F, 33.0, false},
        {"sound after it louder than the music", kFloor + 8.0F, -30.0F, 33.0, false},
        {"too little groove to tell", kFloor + 8.0F, kFloor + 10.0F, 19.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Levels levels({{10.0, -40.0F}, {5.0, c.gap}, {3.0, c.after}, {15.0, kFloor + 2.0F}});
        EXPECT_EQ(fades_through(levels.envelope, kStats, {10.0, 15.0}, 18.0, c.limit), c.fades);
    }
}

TEST(FaintEndWithin, FollowsAQuietPieceIntoTheGapAfterIt) {
    struct Case {
        const char* name;
        Levels levels;
        double end;
        double limit;
        double result;
    };
    const std::vector<Case> cases{
        {"a quiet tail 6 dB above the gap's noise",
         Levels({{10.0, kFloor + 6.0F}, {10.0, kFloor}}), 5.0, 20.0, 10.0},
        {"a tail 3 dB above it", Levels({{10.0, kFloor + 3.0F}, {10.0, kFloor}}), 5.0, 20.0,
         10.0},
        {"a plain gap", Levels({{20.0, kFloor}}), 5.0, 20.0, 5.0},
        {"a pause ends it",
         Levels({{5.0, kFloor + 6.0F}, {2.0, kFloor}, {5.0, kFloor + 6.0F}, {10.0, kFloor}}), 1.0,
         20.0, 5.0},
        {"a gap too short to judge", Levels({{10.0, kFloor + 6.0F}, {10.0, kFloor}}), 5.0, 6.5,
         5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(faint_end_within(c.levels.envelope, kStats, c.end, c.limit), c.result, 1e-6);
    }
}

TEST(TrimSide, LimitsTimesToTheRecordingsDuration) {
    Levels levels({{1.0, kFloor}, {20.0, kMusic}});
    // The last window is shorter than the others.
    levels.envelope.duration_secs = 20.995;
    const auto trimmed = trim_side(levels.envelope, kStats, levels.silent, 0.0, 21.0);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->end_secs, 20.995);

    // A stretch given in seconds past the envelope is limited to it.
    const auto beyond = trim_side(levels.envelope, kStats, levels.silent, -5.0, 500.0);
    EXPECT_EQ(beyond, trimmed);
}

// Random level shapes, rippled or flat, at odd window lengths too: every step must keep its window
// ranges inside the envelope, and every result must lie inside the stretch asked for.
TEST(TrimSide, StaysInsideTheEnvelopeOnRandomLevels) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> stretch(1, 400);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_real_distribution<float> ripple(-8.0F, 8.0F);
    const float choices[] = {kFloor, -120.0F, -38.0F, kMusic, -2.0F};
    const double hops[] = {0.01, 0.0137, 0.023};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Envelope envelope;
        envelope.hop_secs = hops[round % 3];
        const bool rippled = round % 2 == 1;
        const int parts = 1 + round % 12;
        for (int i = 0; i < parts; ++i) {
            const float level = choices[pick(random)];
            for (int w = stretch(random); w > 0; --w) {
                envelope.levels.push_back(rippled ? level + ripple(random) : level);
            }
        }
        const double full_secs = static_cast<double>(envelope.levels.size()) * envelope.hop_secs;
        envelope.duration_secs = full_secs - 0.003;
        std::vector<bool> silent;
        for (float level : envelope.levels) silent.push_back(level < kStats.threshold_db);
        const double start = round % 5 == 0 ? 0.0 : 0.37;
        const auto trimmed = trim_side(envelope, kStats, silent, start, full_secs);
        if (!trimmed) continue;
        EXPECT_GE(trimmed->start_secs, start);
        EXPECT_LT(trimmed->start_secs, trimmed->end_secs);
        EXPECT_LE(trimmed->end_secs, envelope.duration_secs);
    }
}

}  // namespace trim_test

void PrintTo(const TrimResult& result, std::ostream* out) {
    *out << "{" << result.start_secs << ", " << result.end_secs << ", " << result.lead_in << "}";
}

}  // namespace sondrel
