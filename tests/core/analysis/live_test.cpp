#include "core/analysis/live.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sondrel {
namespace live_test {

constexpr double kHop = 0.01;
constexpr float kMusicDb = -20.0f;
constexpr float kSilenceDb = -62.0f;
// Groove crackle: above the silence threshold, far below the music.
constexpr float kNoiseDb = -45.0f;
// Needle-drop rumble: still silent, but clearly above the noise floor.
constexpr float kRumbleDb = -58.0f;
constexpr float kLoudRumbleDb = -51.0f;
// The input's own noise while the needle is off the record.
constexpr float kLiftedDb = -85.0f;
// Soft music about 20 dB under the loud (just past 20 dB, where the phrases of real music put 20 dB
// under mostly lie), and the dips between its phrases, 4 dB above the groove noise.
constexpr float kSoftMusicDb = kMusicDb - 21.0f;
constexpr float kDipDb = kSilenceDb + 4.0f;

// Above the rumble the groove noise lies this far under its plain level, and music about as far.
constexpr float kBandBelowDb = 12.0f;

// A recording's envelope laid out stretch by stretch, each level wobbling by up to `wobble_db`;
// above the rumble each lies kBandBelowDb lower, or at `band_db` where given.
class Timeline {
public:
    Timeline& add(double secs, float level_db, float wobble_db = 1.0f,
                  std::optional<float> band_db = std::nullopt) {
        const auto windows = static_cast<std::size_t>(secs / kHop + 0.5);
        for (std::size_t i = 0; i < windows; ++i) {
            const std::size_t at = m_levels.size();
            const auto step = static_cast<float>(static_cast<int>(at * 7919 % 21) - 10);
            m_levels.push_back(level_db + wobble_db * step / 10.0f);
            m_band.push_back(band_db.value_or(level_db - kBandBelowDb) + wobble_db * step / 10.0f);
        }
        return *this;
    }

    // What a live snapshot holds after `secs` of recording: as from a recording's samples, with
    // its levels above the rumble, or as from a file, without them.
    Envelope first(double secs, bool with_band = false) const {
        const auto windows = std::min(static_cast<std::size_t>(secs / kHop + 0.5), m_levels.size());
        const auto end = static_cast<std::ptrdiff_t>(windows);
        Envelope envelope;
        envelope.levels.assign(m_levels.begin(), m_levels.begin() + end);
        envelope.hop_secs = kHop;
        envelope.peak = 0.5;
        envelope.duration_secs = static_cast<double>(windows) * kHop;
        if (with_band) envelope.band_levels.assign(m_band.begin(), m_band.begin() + end);
        return envelope;
    }

    Envelope all() const { return first(static_cast<double>(m_levels.size()) * kHop); }

    // Quiet music: phrases of 1.5 s at `level_db` with 0.7 s dips close to the groove noise
    // between them, too far under the loud music to be counted with it; starts and ends on a dip.
    Timeline& phrases(double secs, float level_db) {
        const double start = duration();
        add(0.7, kDipDb);
        while (duration() - start + 2.2 <= secs) add(1.5, level_db).add(0.7, kDipDb);
        return add(secs - (duration() - start), kDipDb);
    }

    double duration() const { return static_cast<double>(m_levels.size()) * kHop; }

private:
    std::vector<float> m_levels;
    std::vector<float> m_band;
};

struct ListedTrack {
    std::string position;
    std::optional<std::uint64_t> secs;
};

Release release_of(const std::vector<ListedTrack>& listed) {
    Release release;
    release.title = "Live";
    for (const ListedTrack& entry : listed) {
        Track track;
        track.position = entry.position;
        track.title = "Track " + entry.position;
        if (entry.secs) track.duration = std::chrono::seconds(*entry.secs);
        if (entry.secs) track.duration_source = DurationSource::Discogs;
        release.tracks.push_back(std::move(track));
    }
    return release;
}

AnalysisOptions default_options() {
    return AnalysisOptions{
        .snap_window_secs = 10.0, .min_confidence = 0.3, .cut_lead_secs = 0.0, .trim = true};
}

Gap gap_at(double start, double end, float depth) {
    return Gap{.start = start, .end = end, .depth = depth};
}

LiveSide playing_side(double start_secs, const std::vector<std::optional<double>>& listed) {
    LiveSide side;
    side.start_secs = start_secs;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        LiveTrack track;
        track.listed_secs = listed[i];
        track.track = i;
        side.tracks.push_back(track);
    }
    return side;
}

// Side A has ended near `a_end` (within `a_slack`) and side B, which started at `b_start`, is the
// one followed.
void expect_turned_over(const LiveView& view, double a_end, double a_slack, double b_start) {
    ASSERT_EQ(view.sides.size(), 2u);
    ASSERT_TRUE(view.sides[0].end_secs);
    EXPECT_NEAR(*view.sides[0].end_secs, a_end, a_slack);
    EXPECT_EQ(view.current, 1u);
    ASSERT_TRUE(view.sides[1].start_secs);
    EXPECT_NEAR(*view.sides[1].start_secs, b_start, 0.05);
}

// Follows `timeline` from `from_secs` to its end, one snapshot every `step_secs`, as recorded (with
// the levels above the rumble) or as read from a file: the view never says finished before
// `until_secs`, and says so once the whole recording is in.
void expect_unfinished_until(const Timeline& timeline, const Release& release, bool with_band,
                             double from_secs, double step_secs, double until_secs) {
    LiveAnalysis following;
    for (double now = from_secs; now <= timeline.duration(); now += step_secs) {
        SCOPED_TRACE(now);
        const LiveView view =
            following.update(timeline.first(now, with_band), release, default_options());
        if (now < until_secs) {
            EXPECT_FALSE(view.finished);
        }
    }
    EXPECT_TRUE(following.update(timeline.all(), release, default_options()).finished);
}

TEST(LevelBetween, TakesTheUpperMedianOfTheWindowsOrLowestWhenEmpty) {
    Envelope envelope;
    envelope.levels = {-50.0f, -10.0f, -30.0f, -20.0f, -40.0f};
    envelope.hop_secs = kHop;
    envelope.peak = 1.0;
    envelope.duration_secs = 0.05;
    // Windows 1 to 4: -10, -30, -20, -40 sorted -40, -30, -20, -10; index 2.
    EXPECT_FLOAT_EQ(level_between(envelope, 0.015, 0.049), -20.0f);
    // The end is limited to the envelope.
    EXPECT_FLOAT_EQ(level_between(envelope, 0.0, 100.0), -30.0f);
    const float lowest = std::numeric_limits<float>::lowest();
    EXPECT_EQ(level_between(envelope, 0.031, 0.039), lowest);
    EXPECT_EQ(level_between(envelope, 0.04, 0.02), lowest);
    EXPECT_EQ(level_between(envelope, 7.0, 9.0), lowest);
}

TEST(LiveView, EmptyEnvelopeListsTheSidesAndAwaitsTheFirst) {
    const Release release =
        release_of({{"A1", 180}, {"A2", 120}, {"B1", std::nullopt}, {"C1", 60}});
    const LiveView view = update_live(Timeline().all(), release, default_options());
    ASSERT_EQ(view.sides.size(), 3u);
    EXPECT_EQ(view.sides[0].name, "A");
    EXPECT_EQ(view.sides[0].listed_secs, 300.0);
    EXPECT_EQ(view.sides[1].listed_secs, std::nullopt);
    EXPECT_EQ(view.sides[2].name, "C");
    ASSERT_EQ(view.sides[0].tracks.size(), 2u);
    EXPECT_EQ(view.sides[0].tracks[1].position, "A2");
    EXPECT_EQ(view.sides[0].tracks[1].title, "Track A2");
    EXPECT_EQ(view.sides[0].tracks[1].listed_secs, 120.0);
    EXPECT_EQ(view.sides[2].tracks[0].track, 3u);
    for (const LiveSide& side : view.sides) {
        EXPECT_FALSE(side.start_secs || side.end_secs);
        for (const LiveTrack& track : side.tracks) EXPECT_FALSE(track.start_secs || track.found);
    }
    EXPECT_TRUE(view.gaps.empty());
    EXPECT_EQ(view.current, 0u);
    EXPECT_EQ(view.recorded_secs, 0.0);
    EXPECT_TRUE(view.waiting);
    EXPECT_FALSE(view.finished);

    EXPECT_TRUE(update_live(Timeline().add(30, kMusicDb).all(), Release{}, default_options())
                    .sides.empty());
}

// Side A (3:00 + 2:00) from 20 s: a 12 s pause at 80 s, a gap before its second track at 197-200 s,
// music until 320 s. The record is turned over (the needle off it until 330 s, then rumble, growing
// at 340 s), side B (2:00 + 2:00) plays 350-590 s without a gap between its tracks, then the
// silence after it.
TEST(LiveView, FollowsATwoSideRecordingInTenSecondSteps) {
    const Release release = release_of({{"A1", 180}, {"A2", 120}, {"B1", 120}, {"B2", 120}});
    Timeline timeline;
    timeline.add(20, kSilenceDb)
        .add(60, kMusicDb)
        .add(12, kSilenceDb)
        .add(105, kMusicDb)
        .add(3, kSilenceDb)
        .add(120, kMusicDb)
        .add(10, kLiftedDb, 0.0f)
        .add(10, kRumbleDb, 0.0f)
        .add(10, kLoudRumbleDb, 0.0f)
        .add(240, kMusicDb)
        .add(40, kSilenceDb);

    const double slack = 0.05;
    for (int step = 1; step <= 63; ++step) {
        const double now = step * 10.0;
        SCOPED_TRACE(now);
        const LiveView view = update_live(timeline.first(now), release, default_options());
        ASSERT_EQ(view.sides.size(), 2u);
        EXPECT_NEAR(view.recorded_secs, now, slack);
        const LiveSide& a = view.sides[0];
        const LiveSide& b = view.sides[1];
        for (const LiveSide& side : view.sides) {
            if (side.end_secs) {
                EXPECT_GE(*side.end_secs - *side.start_secs, 0.6 * *side.listed_secs);
            }
        }

        if (now <= 20) {
            EXPECT_TRUE(view.waiting);
            EXPECT_EQ(view.current, 0u);
            EXPECT_FALSE(a.start_secs);
            continue;
        }
        ASSERT_TRUE(a.start_secs);
        EXPECT_NEAR(*a.start_secs, 20.0, slack);
        EXPECT_EQ(a.tracks[0].start_secs, a.start_secs);
        if (now >= 210) {
            ASSERT_TRUE(a.tracks[1].start_secs);
            EXPECT_NEAR(*a.tracks[1].start_secs, 200.0, slack);
            EXPECT_TRUE(a.tracks[1].found);
        }
        if (now <= 320) {
            EXPECT_EQ(view.current, 0u);
            EXPECT_FALSE(view.waiting);
            EXPECT_FALSE(a.end_secs);
            continue;
        }
        ASSERT_TRUE(a.end_secs);
        EXPECT_NEAR(*a.end_secs, 320.0, slack);
        EXPECT_EQ(view.current, 1u);
        if (now <= 350) {
            EXPECT_TRUE(view.waiting);
            EXPECT_FALSE(b.start_secs);
            continue;
        }
        EXPECT_FALSE(view.waiting);
        ASSERT_TRUE(b.start_secs);
        // The growing rumble is no lead-in groove, so it belongs to side B, but only from the
        // middle of the silence between the sides (320-350 s) on.
        EXPECT_NEAR(*b.start_secs, 335.0, slack);
        // No gap: predicted 2:00 after the start while playing, then at the listed share of the
        // recorded side (335-590 s) once it has ended.
        ASSERT_TRUE(b.tracks[1].start_secs);
        EXPECT_NEAR(*b.tracks[1].start_secs, now >= 610 ? 462.5 : 455.0, slack);
        EXPECT_FALSE(b.tracks[1].found);
        // 10 s of silence would do for a side with a gap inside; side B has none yet, so 20 s.
        EXPECT_EQ(view.finished, now >= 610);
        EXPECT_EQ(b.end_secs.has_value(), now >= 610);
        if (b.end_secs) {
            EXPECT_NEAR(*b.end_secs, 590.0, slack);
        }
    }
}

// How a pause between a side's music and more music sounds.
enum class Pause {
    Lift,     // the needle off the record: the record turned over
    Groove,   // groove noise: the needle still plays the side
    Crackle,  // groove noise with bursts of crackle that leave under 5 s of it silent
};

struct SideBreakCase {
    const char* name;
    std::vector<ListedTrack> side_a;
    double music_secs;
    double pause_secs;
    Pause pause;
    bool ends;
};

// Side A's music from 5 s for `music_secs`, a pause, then 10 s more music; side B is one 1:00
// track.
TEST(LiveView, EndsASideOnlyAfterALongEnoughSideAndAClearBreak) {
    const std::vector<SideBreakCase> cases{
        {"12 s lift after about the listed length", {{"A1", 100}}, 80, 12, Pause::Lift, true},
        // A quiet passage or a pause well inside the listed side: the music may well go on.
        {"12 s lift after 0.6 of the listed side", {{"A1", 100}}, 62, 12, Pause::Lift, false},
        {"25 s lift after 0.6 of the listed side", {{"A1", 100}}, 62, 25, Pause::Lift, true},
        {"12 s lift before 0.6 of the listed side", {{"A1", 100}}, 58, 12, Pause::Lift, false},
        {"25 s lift before 0.6 of the listed side", {{"A1", 100}}, 58, 25, Pause::Lift, false},
        {"20 minutes listed, lift after 11 minutes", {{"A1", 1200}}, 660, 30, Pause::Lift, false},
        {"20 minutes listed, lift after 12 minutes", {{"A1", 1200}}, 721, 30, Pause::Lift, true},
        {"7 s lift", {{"A1", 100}}, 80, 7, Pause::Lift, false},
        {"12 s holding under 5 s of silence", {{"A1", 100}}, 80, 12, Pause::Crackle, false},
        {"12 s lift, no inner gap", {{"A1", 50}, {"A2", 50}}, 80, 12, Pause::Lift, false},
        {"25 s lift, no inner gap", {{"A1", 50}, {"A2", 50}}, 80, 25, Pause::Lift, true},
        // A side without a listed length ends at the turn-over however short it is.
        {"unlisted, 25 s lift after 55 s", {{"A1", std::nullopt}}, 55, 25, Pause::Lift, true},
        {"unlisted, 25 s lift after 65 s", {{"A1", std::nullopt}}, 65, 25, Pause::Lift, true},
        // The needle never left the side: a hidden track follows the silence ...
        {"12 s in the groove", {{"A1", 100}}, 80, 12, Pause::Groove, false},
        {"25 s in the groove", {{"A1", 100}}, 80, 25, Pause::Groove, false},
        // ... unless the input's noise hides the lift of a turn-over.
        {"45 s in the groove", {{"A1", 100}}, 80, 45, Pause::Groove, true},
    };
    for (const SideBreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListedTrack> listed = c.side_a;
        listed.push_back({"B1", 60});
        Timeline timeline;
        timeline.add(5, kSilenceDb).add(c.music_secs, kMusicDb);
        switch (c.pause) {
            case Pause::Lift:
                timeline.add(c.pause_secs, kLiftedDb);
                break;
            case Pause::Groove:
                timeline.add(c.pause_secs, kSilenceDb);
                break;
            case Pause::Crackle:
                // Three bursts leave 4.5 s of the 12 s silent.
                timeline.add(1, kSilenceDb)
                    .add(2.5, kNoiseDb)
                    .add(1, kSilenceDb)
                    .add(2.5, kNoiseDb);
                timeline.add(1, kSilenceDb).add(2.5, kNoiseDb).add(1.5, kSilenceDb);
                break;
        }
        timeline.add(10, kMusicDb);

        const LiveView view = update_live(timeline.all(), release_of(listed), default_options());
        ASSERT_EQ(view.sides.size(), 2u);
        const double music_end = 5.0 + c.music_secs;
        EXPECT_EQ(view.current, c.ends ? 1u : 0u);
        EXPECT_FALSE(view.waiting);
        EXPECT_FALSE(view.finished);
        ASSERT_EQ(view.sides[0].end_secs.has_value(), c.ends);
        if (c.ends) {
            EXPECT_NEAR(*view.sides[0].end_secs, music_end, 0.05);
            ASSERT_TRUE(view.sides[1].start_secs);
            EXPECT_NEAR(*view.sides[1].start_secs, music_end + c.pause_secs, 0.05);
        } else {
            EXPECT_FALSE(view.sides[1].start_secs);
        }
    }
}

struct QuietStretchCase {
    const char* name;
    std::vector<ListedTrack> listed;
    // Music, silence, music, ... of the side followed (the last of the release unless a side B is
    // listed, which then follows 30 s after it, the record turned over meanwhile).
    std::vector<double> stretches;
};

// Follows a recording second by second through quiet stretches inside a side's music: the side
// ends, and the recording is finished, only once its music is over (20 s after it for the last
// side). Side B, where listed, plays 60 s from 30 s after side A's music.
TEST(LiveView, NeverEndsASideInsideItsMusic) {
    const std::vector<QuietStretchCase> cases{
        {"a quiet passage of 10 s at 0.7 of a listed side, then side B",
         {{"A1", 150}, {"A2", 150}, {"B1", 60}},
         {147, 3, 60, 10, 90}},
        {"a quiet passage of 10 s at 0.7 of the last side", {{"A1", 300}}, {210, 10, 90}},
        {"a pause of 15 s inside the last track", {{"A1", 100}, {"A2", 100}}, {100, 3, 62, 15, 30}},
        {"a hidden track 18 s after the last listed one", {{"A1", 100}}, {100, 18, 30}},
        {"a hidden track 12 s after side A's listed tracks, then side B",
         {{"A1", 50}, {"A2", 50}, {"B1", 60}},
         {50, 3, 47, 12, 25}},
    };
    for (const QuietStretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool side_b = c.listed.back().position == "B1";
        Timeline timeline;
        timeline.add(5, kSilenceDb);
        double music_end = 5.0;
        bool music = true;
        for (double secs : c.stretches) {
            timeline.add(secs, music ? kMusicDb : kSilenceDb);
            music_end += secs;
            music = !music;
        }
        const double b_start = music_end + 30.0;
        if (side_b) {
            timeline.add(4, kSilenceDb).add(22, kLiftedDb, 0.0f).add(4, kSilenceDb);
            timeline.add(60, kMusicDb);
        }
        const double last_music = side_b ? b_start + 60.0 : music_end;
        timeline.add(30, kSilenceDb);

        const Release release = release_of(c.listed);
        LiveAnalysis following;
        for (double now = 1.0; now <= last_music + 30.0; now += 1.0) {
            SCOPED_TRACE(now);
            const Envelope envelope = timeline.first(now);
            const LiveView view = following.update(envelope, release, default_options());
            const LiveSide& a = view.sides[0];
            if (now <= music_end) {
                EXPECT_FALSE(a.end_secs);
                EXPECT_EQ(view.current, 0u);
            }
            if (side_b && now >= music_end + 20.0) {
                ASSERT_TRUE(a.end_secs);
                // With its run-out groove or without: heard against the lifted needle's quiet,
                // the groove may be kept.
                EXPECT_GE(*a.end_secs, music_end - 0.05);
                EXPECT_LE(*a.end_secs, music_end + 4.05);
                EXPECT_EQ(view.current, 1u);
                if (now < b_start) {
                    EXPECT_TRUE(view.waiting);
                } else if (now >= b_start + 2.0) {
                    EXPECT_FALSE(view.waiting);
                }
            }
            EXPECT_EQ(view.finished, now >= last_music + 20.0);

            // Kept statistics or not, the view is the same.
            if (std::fmod(now, 5.0) != 0.0) continue;
            const LiveView fresh = update_live(envelope, release, default_options());
            EXPECT_EQ(fresh.finished, view.finished);
            EXPECT_EQ(fresh.current, view.current);
            EXPECT_EQ(fresh.waiting, view.waiting);
            EXPECT_EQ(fresh.gaps, view.gaps);
            for (std::size_t s = 0; s < view.sides.size(); ++s) {
                EXPECT_EQ(fresh.sides[s].start_secs, view.sides[s].start_secs);
                EXPECT_EQ(fresh.sides[s].end_secs, view.sides[s].end_secs);
                for (std::size_t k = 0; k < view.sides[s].tracks.size(); ++k) {
                    EXPECT_EQ(fresh.sides[s].tracks[k].start_secs,
                              view.sides[s].tracks[k].start_secs);
                }
            }
        }
    }
}

// Side A (1:00 + 1:00) plays 5-125 s with a 3 s gap between its tracks; a 12 s break follows, then
// music again.
TEST(LiveView, EndsASideOnAShortBreakOnlyWhenTheNeedleLeftTheGroove) {
    struct Case {
        const char* name;
        float break_db;
        bool ends;
    };
    const std::vector<Case> cases{
        {"the needle lifted: the record is turned over", kLiftedDb, true},
        {"as quiet as the side's own gap: a hidden track follows", kSilenceDb, false},
        {"only a few dB below the side's own gap", kSilenceDb - 4.0f, false},
    };
    const Release release = release_of({{"A1", 60}, {"A2", 60}, {"B1", 60}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline timeline;
        timeline.add(5, kSilenceDb).add(60, kMusicDb).add(3, kSilenceDb).add(57, kMusicDb);
        timeline.add(12, c.break_db, 0.0f);
        timeline.add(15, kMusicDb);
        const LiveView view = update_live(timeline.all(), release, default_options());
        EXPECT_EQ(view.current, c.ends ? 1u : 0u);
        EXPECT_FALSE(view.waiting || view.finished);
        ASSERT_EQ(view.sides[0].end_secs.has_value(), c.ends);
        if (c.ends) {
            EXPECT_NEAR(*view.sides[0].end_secs, 125.0, 0.05);
        }
    }
}

// A double album recorded into one file, its second record a far quieter pressing: side A's groove
// noise is loud enough to hide its gaps once side B's noise sets the floor, and side B is the last.
// Side A (1:00 + 1:00) plays 5-125 s with a 3 s gap, then 3 s of its run-out groove; the needle is
// off the record for 12 s; side B (1:00 + 1:00) plays 146-266 s with a 3 s gap, then its run-out.
TEST(LiveView, EndsASideAgainstItsOwnLevelsWhenTheNextRecordIsQuieter) {
    constexpr float kLoudGrooveDb = -45.0f;
    constexpr float kQuietGrooveDb = -62.0f;
    const Release release = release_of({{"A1", 60}, {"A2", 60}, {"B1", 60}, {"B2", 60}});
    Timeline timeline;
    timeline.add(5, kLoudGrooveDb).add(60, kMusicDb).add(3, kLoudGrooveDb).add(57, kMusicDb);
    timeline.add(3, kLoudGrooveDb).add(12, kLiftedDb, 0.0f);
    timeline.add(6, kQuietGrooveDb).add(60, kMusicDb).add(3, kQuietGrooveDb).add(57, kMusicDb);
    timeline.add(40, kQuietGrooveDb);
    const double b_start = 146.0;
    const double last_music = 266.0;

    LiveAnalysis following;
    for (double now = 100.0; now <= last_music + 40.0; now += 1.0) {
        SCOPED_TRACE(now);
        const LiveView view = following.update(timeline.first(now), release, default_options());
        const LiveSide& a = view.sides[0];
        const LiveSide& b = view.sides[1];
        if (now < b_start + 2.0) continue;
        // Side A ends with its music or its run-out, its second track starts in its gap.
        expect_turned_over(view, 126.5, 1.55, b_start);
        ASSERT_TRUE(a.tracks[1].start_secs);
        EXPECT_NEAR(*a.tracks[1].start_secs, 66.5, 1.55);
        if (now >= b_start + 70.0) {
            ASSERT_TRUE(b.tracks[1].start_secs);
            EXPECT_NEAR(*b.tracks[1].start_secs, 207.5, 1.55);
        }
        EXPECT_EQ(view.finished, now >= last_music + 20.0);
    }
}

// A quiet record's last side (1:00 + 1:00, music at -32 dB over groove noise at -55 dB) plays
// 5-125 s with a 3 s gap, its run-out groove turns for a few seconds, then the arm is up and the
// input gives its own far lower noise. Against that noise the run-out is sound, but it is no music:
// the recording is finished 20 s after the music, not 20 s after the run-out.
TEST(LiveView, FinishesTheLastSideAfterItsMusicNotItsRunOut) {
    constexpr float kQuietMusicDb = -32.0f;
    constexpr float kGrooveDb = -55.0f;
    constexpr float kArmUpDb = -75.0f;
    const Release release = release_of({{"A1", 60}, {"A2", 60}});
    // A run-out turning 20 s and more: the side has ended before the arm lifts, and stays so.
    for (const double run_out_secs : {3.0, 10.0, 15.0, 22.0}) {
        SCOPED_TRACE(run_out_secs);
        Timeline timeline;
        timeline.add(5, kGrooveDb).add(60, kQuietMusicDb).add(3, kGrooveDb).add(57, kQuietMusicDb);
        timeline.add(run_out_secs, kGrooveDb).add(60, kArmUpDb, 0.0f);
        LiveAnalysis following;
        for (double now = 100.0; now <= 200.0; now += 1.0) {
            SCOPED_TRACE(now);
            const LiveView view = following.update(timeline.first(now), release, default_options());
            EXPECT_EQ(view.finished, now >= 145.0);
        }
    }
}

// Recorded into one file, a quiet record (music at -32 dB over groove noise at -55 dB): side A
// (1:00 + 1:00) plays 5-125 s with a 3 s gap, its run-out turns 3 s, the needle is off the record
// for 12 s and drops onto side B (1:00 + 1:00) just as its music starts, without a lead-in groove;
// side B plays with a 3 s gap, its run-out turns for a few seconds, then the arm is up. The quiet
// before side B's music is the lifted needle's, no groove: the recording is finished 20 s after
// side B's music, not 20 s after its run-out.
TEST(LiveView, FinishesAfterTheMusicThoughTheLastSideHadNoLeadIn) {
    constexpr float kQuietMusicDb = -32.0f;
    constexpr float kGrooveDb = -55.0f;
    constexpr float kArmUpDb = -75.0f;
    const Release release = release_of({{"A1", 60}, {"A2", 60}, {"B1", 60}, {"B2", 60}});
    for (const double run_out_secs : {3.0, 10.0}) {
        for (const bool with_band : {false, true}) {
            SCOPED_TRACE(testing::Message() << run_out_secs << " s run-out, band " << with_band);
            Timeline timeline;
            timeline.add(5, kGrooveDb).add(60, kQuietMusicDb).add(3, kGrooveDb);
            timeline.add(57, kQuietMusicDb).add(3, kGrooveDb).add(12, kArmUpDb, 0.0f);
            timeline.add(60, kQuietMusicDb).add(3, kGrooveDb).add(57, kQuietMusicDb);
            const double last_music = timeline.duration();
            timeline.add(run_out_secs, kGrooveDb).add(40, kArmUpDb, 0.0f);
            LiveAnalysis following;
            for (double now = last_music - 5.0; now <= timeline.duration(); now += 1.0) {
                SCOPED_TRACE(now);
                const LiveView view =
                    following.update(timeline.first(now, with_band), release, default_options());
                EXPECT_EQ(view.finished, now >= last_music + 20.0);
            }
        }
    }
}

// Recorded into one file, a hiss-heavy record (groove noise at -52 dB): side A (2:30 + 2:30) plays
// from 5 s, its run-out turns 20 s, the needle is off the record for 12-14 s (the input's own
// noise, as steady as only a lifted needle's is) and drops onto side B's lead-in; side B
// (1:00 + 1:00) plays music whose highs stand only a few dB over the groove's hiss, its run-out
// turns 10 s, then the arm is up. Side B's stretch of the recording begins in side A's run-out, so
// the lift lies inside it. That quiet is the turn-over's lift, though little but its stillness
// tells it from a gap in the groove: side B's groove is judged after it, from where it ends rather
// than from the second it ends in. The recording is finished 20 s after side B's music.
TEST(LiveView, FinishesAfterTheMusicOfAHissHeavyLastSide) {
    constexpr float kGrooveDb = -52.0f;
    constexpr float kArmUpDb = -80.0f;
    constexpr float kPlayedDb = -38.0f;
    // Above the rumble: the groove at kGrooveDb - kBandBelowDb, the music 3 dB over it.
    constexpr float kPlayedBandDb = kGrooveDb - kBandBelowDb + 3.0f;
    const Release release = release_of({{"A1", 150}, {"A2", 150}, {"B1", 60}, {"B2", 60}});
    for (const double lift_secs : {12.0, 12.5, 13.7}) {
        SCOPED_TRACE(testing::Message() << lift_secs << " s lift");
        Timeline timeline;
        timeline.add(5, kGrooveDb).add(150, kMusicDb).add(3, kGrooveDb).add(147, kMusicDb);
        timeline.add(20, kGrooveDb).add(lift_secs, kArmUpDb, 0.0f);
        timeline.add(2, kGrooveDb).add(60, kPlayedDb, 1.0f, kPlayedBandDb).add(3, kGrooveDb);
        timeline.add(57, kPlayedDb, 1.0f, kPlayedBandDb);
        const double last_music = timeline.duration();
        timeline.add(10, kGrooveDb).add(40, kArmUpDb, 0.0f);
        LiveAnalysis following;
        for (double now = last_music - 5.0; now <= timeline.duration(); now += 1.0) {
            SCOPED_TRACE(now);
            const LiveView view =
                following.update(timeline.first(now, true), release, default_options());
            // The quiet is judged in whole seconds of side B's own stretch.
            if (now < last_music + 20.0) {
                EXPECT_FALSE(view.finished);
            }
            if (now >= last_music + 21.0) {
                EXPECT_TRUE(view.finished);
            }
        }
    }
}

// A last side (1:00 + 1:00) over a groove whose noise wanders by 3 dB: a lead-in, the first track,
// a 3 s gap, the second track (30 s loud, then a 25 s quiet coda 12 dB over the groove noise), a
// 10 s run-out, then the arm up. The gap matches the run-out's level as a lift matches the quiet
// with the arm up, and the coda lies more than 10 dB over the run-out: yet a second of run-out
// groove is no lifted needle, which lies still. Nothing finishes within 20 s of the coda.
TEST(LiveView, TakesNoSecondOfRunOutGrooveForTheArmUp) {
    constexpr float kGrooveDb = -46.0f;
    constexpr float kCodaDb = -34.0f;
    constexpr float kArmUpDb = -80.0f;
    const Release release = release_of({{"A1", 60}, {"A2", 60}});
    for (const bool with_band : {false, true}) {
        SCOPED_TRACE(with_band);
        Timeline timeline;
        timeline.add(2, kGrooveDb, 3.0f).add(60, kMusicDb).add(3, kGrooveDb, 3.0f);
        timeline.add(30, kMusicDb).add(25, kCodaDb);
        const double last_music = timeline.duration();
        timeline.add(10, kGrooveDb, 3.0f).add(40, kArmUpDb, 0.0f);
        expect_unfinished_until(timeline, release, with_band, last_music - 5.0, 0.5,
                                last_music + 20.0);
    }
}

// A loud last side without a second of groove noise while it plays: a lead-in groove of 2 s, the
// first track (30 s of loud music, then 28 s of music 8 dB softer), a 3 s gap as quiet as the
// lead-in, the second track, its run-out, the arm up. The gap's quiet matches the lead-in's, as a
// lifted needle's would match a lead-in it dropped on: yet it is a gap in the groove, and the
// soft music before it is sound against that groove. Nothing finishes before the last music.
TEST(LiveView, TakesAGapAsQuietAsTheLeadInForGrooveNotALift) {
    constexpr float kGrooveDb = -55.0f;
    constexpr float kArmUpDb = -80.0f;
    const Release release = release_of({{"A1", 60}, {"A2", 60}});
    for (const bool with_band : {false, true}) {
        SCOPED_TRACE(with_band);
        Timeline timeline;
        timeline.add(2, kGrooveDb).add(30, kMusicDb + 10.0f).add(28, kMusicDb + 2.0f);
        timeline.add(3, kGrooveDb).add(57, kMusicDb + 10.0f);
        const double last_music = timeline.duration();
        timeline.add(5, kGrooveDb).add(40, kArmUpDb, 0.0f);
        expect_unfinished_until(timeline, release, with_band, 40.0, 0.5, last_music + 20.0);
    }
}

// A side whose groove noise is as steady as a lifted needle's quiet (a plain hiss, no crackle), its
// arm up only at the end: a lead-in of that hiss, two tracks with a 2 s gap of it between, a third
// opening with 24 s of soft phrases over it, 2 s more of it and 4 s of music, its run-out. Though
// the gap between the tracks is as quiet and as still as the hiss just before the last music, it
// is no turn-over: the quiet intro is sound, and nothing finishes until 20 s after the music,
// wherever the input's one-second blocks fall.
TEST(LiveView, TakesNoShortSteadyGapForTheTurnOversLift) {
    constexpr float kHissDb = -60.0f;
    constexpr float kLoudDb = -12.0f;
    constexpr float kIntroDb = -34.0f;
    const Release release = release_of({{"A1", 27}, {"A2", 27}, {"A3", 28}});
    for (const double before_drop : {0.0, 0.3, 0.6, 0.9}) {
        SCOPED_TRACE(before_drop);
        Timeline timeline;
        if (before_drop > 0.0) timeline.add(before_drop, kSilenceDb, 0.0f);
        timeline.add(2, kHissDb, 0.0f).add(25, kLoudDb).add(2, kHissDb, 0.0f).add(25, kLoudDb);
        timeline.add(2, kHissDb, 0.0f);
        for (int phrase = 0; phrase < 10; ++phrase)
            timeline.add(0.7, kHissDb, 0.0f).add(1.5, kIntroDb);
        timeline.add(2, kHissDb, 0.0f).add(4, kLoudDb);
        const double last_music = timeline.duration();
        timeline.add(4, kHissDb, 0.0f).add(30, kSilenceDb, 0.0f);
        for (const bool with_band : {false, true}) {
            SCOPED_TRACE(with_band);
            expect_unfinished_until(timeline, release, with_band, 5.0, 0.3, last_music + 19.9);
        }
    }
}

enum class Stretch {
    Soft,         // soft music
    Groove,       // groove noise
    UnderRumble,  // a quiet opening at the level of the rumble, clear above it
    Faint,  // a piece opening 1 dB over the groove noise, in the plain levels and above the rumble
    Opening,  // a piece opening 3 dB over the groove noise, as faint, then its music
};

struct SoftStretchCase {
    const char* name;
    // Seconds of groove noise before the stretch (a gap between tracks), the stretch and its kind.
    double gap_secs;
    double stretch_secs;
    Stretch kind;
    // Whether the listing's last track has begun before the stretch (A2 listed as the rest of the
    // side), rather than a third track being due after it.
    bool in_last_track = false;
};

// The last side (1:00 + 3:00 + 1:00) plays from 5 s: its first track, a 3 s gap, 140 s of its
// second track (past the 3:00 a side of 5:00 must play before a silence may end it), a stretch
// (soft music, or groove noise after a gap), the rest of the side (the rest of the second track, a
// 3 s gap, the third track). Followed at the program's cadence, with its automatic stop 5 s after
// the view first says finished, with and without the levels above the rumble: soft music holds
// the recording however long it lasts, and groove noise lasting longer than a stop takes stops it
// once the side's last listed track has begun; before that, the listing says music is to come.
TEST(LiveView, StopsOnlyWhereNothingSoundsAboveTheGrooveNoise) {
    const std::vector<SoftStretchCase> cases{
        {"a quiet intro 20 dB under the music after a short gap", 2.5, 24.0, Stretch::Soft},
        {"25 s at 20 dB under the music", 0.0, 25.0, Stretch::Soft},
        {"40 s at 20 dB under the music", 0.0, 40.0, Stretch::Soft},
        // The recording has looked finished for a moment: the faint piece takes it up again.
        {"a faint piece after 22 s of groove noise", 22.0, 20.0, Stretch::Soft},
        {"26 s of groove noise in the last listed track", 0.0, 26.0, Stretch::Groove, true},
        // A piece's own trailing silence and the gap after it: the third track is still to come.
        {"30 s of groove noise before the last listed track", 0.0, 30.0, Stretch::Groove},
        {"a quiet opening under the rumble after a short gap", 2.5, 26.0, Stretch::UnderRumble},
        // No second of it lies clearly above the groove noise before the stop would come.
        {"a faint piece 1 dB over the groove noise after 19 s of it", 19.0, 16.0, Stretch::Faint},
        // Its first second is up a moment before the stop: too late for a run of faint sound.
        {"a hidden piece opening 3 dB over the groove noise after 23 s of it", 23.0, 10.0,
         Stretch::Opening, true},
    };
    const Release three_tracks = release_of({{"A1", 60}, {"A2", 180}, {"A3", 60}});
    const Release two_tracks = release_of({{"A1", 60}, {"A2", 240}});
    for (const SoftStretchCase& c : cases) {
        const Release& release = c.in_last_track ? two_tracks : three_tracks;
        for (const bool with_band : {true, false}) {
            // Only the levels above the rumble tell such an opening from groove noise.
            if (c.kind == Stretch::UnderRumble && !with_band) continue;
            SCOPED_TRACE(testing::Message() << c.name << (with_band ? "" : ", without the band"));
            Timeline timeline;
            timeline.add(5, kSilenceDb).add(60, kMusicDb).add(3, kSilenceDb).add(140, kMusicDb);
            const double stretch_from = timeline.duration();
            timeline.add(c.gap_secs, kSilenceDb);
            if (c.kind == Stretch::Soft) {
                timeline.phrases(c.stretch_secs, kSoftMusicDb);
            } else if (c.kind == Stretch::Faint) {
                timeline.add(c.stretch_secs, kSilenceDb + 1.0f);
            } else if (c.kind == Stretch::Opening) {
                timeline.add(c.stretch_secs, kSilenceDb + 3.0f);
            } else {
                const std::optional<float> band =
                    c.kind == Stretch::UnderRumble
                        ? std::optional(kSilenceDb - kBandBelowDb + 20.0f)
                        : std::nullopt;
                timeline.add(c.stretch_secs, kSilenceDb, 1.0f, band);
            }
            const double stretch_to = timeline.duration();
            timeline.add(40, kMusicDb).add(3, kSilenceDb).add(60, kMusicDb);
            const double last_music = timeline.duration();
            timeline.add(40, kSilenceDb);

            LiveAnalysis following;
            // When the view began saying finished, as the countdown keeps it; NaN while it does
            // not.
            double finished_from = std::nan("");
            std::optional<double> stopped_at;
            for (double now = 0.2; now <= timeline.duration() && !stopped_at; now += 0.2) {
                const LiveView view =
                    following.update(timeline.first(now, with_band), release, default_options());
                if (!view.finished) {
                    finished_from = std::nan("");
                } else if (std::isnan(finished_from)) {
                    finished_from = now;
                } else if (now - finished_from >= 5.0 - 1e-9) {
                    stopped_at = now;
                }
            }
            ASSERT_TRUE(stopped_at);
            if (c.kind == Stretch::Groove && c.in_last_track) {
                EXPECT_GT(*stopped_at, stretch_from + 20.0);
                EXPECT_LT(*stopped_at, stretch_to);
            } else {
                // Stopped only after the side's music, within 25 s of it.
                EXPECT_GE(*stopped_at, last_music + 20.0);
                EXPECT_LE(*stopped_at, last_music + 25.5);
            }
        }
    }
}

// A last side whose last track is faint throughout: after a loud first track and a 3 s gap, 20 s
// at 8 dB over the groove noise, then a tail of 6 s only 3 dB over it (under the line that sound
// clears, and the first seconds of the quiet after the louder part, so the noise measured there is
// the tail's own), then the run-out groove, the arm up. The tail is sound against the groove the
// side played in its gap: nothing finishes until 20 s after the tail, a second's rounding aside.
TEST(LiveView, HearsAFaintLastTailAboveTheSidesGroove) {
    const Release release = release_of({{"A1", 100}, {"A2", 26}});
    for (const double lead_in : {2.0, 2.5}) {
        Timeline timeline;
        timeline.add(lead_in, kSilenceDb).add(100, kMusicDb).add(3, kSilenceDb);
        timeline.add(20, kSilenceDb + 8.0f).add(6, kSilenceDb + 3.0f);
        const double tail_end = timeline.duration();
        timeline.add(25, kSilenceDb).add(30, kLiftedDb, 0.0f);
        for (const bool with_band : {false, true}) {
            SCOPED_TRACE(testing::Message() << lead_in << (with_band ? " with the band" : ""));
            expect_unfinished_until(timeline, release, with_band, 100.0, 0.5, tail_end + 19.0);
        }
    }
}

// A last side whose music fades out through a tail of 4 s dying into the groove noise, 2.5 to 1.2
// dB over it: under the line that sound clears, too short for a run of faint sound and too faint
// for trimming to keep, yet sound until it dies. Followed at the program's cadence, the side ends
// there whenever the view says finished, not at its last louder second.
TEST(LiveView, EndsALastSideWhereItsFaintTailDies) {
    const Release release = release_of({{"A1", 100}, {"A2", 26}});
    for (const double lead_in : {2.0, 2.5}) {
        Timeline timeline;
        timeline.add(lead_in, kSilenceDb).add(100, kMusicDb).add(3, kSilenceDb);
        timeline.add(23, kMusicDb);
        timeline.add(1, kSilenceDb + 2.5f).add(1, kSilenceDb + 2.0f).add(1, kSilenceDb + 1.5f);
        timeline.add(1, kSilenceDb + 1.2f);
        const double tail_end = timeline.duration();
        timeline.add(25, kSilenceDb).add(30, kLiftedDb, 0.0f);
        for (const bool with_band : {false, true}) {
            SCOPED_TRACE(testing::Message() << lead_in << (with_band ? " with the band" : ""));
            LiveAnalysis following;
            bool finished = false;
            for (double now = tail_end; now <= timeline.duration(); now += 0.2) {
                const LiveView view =
                    following.update(timeline.first(now, with_band), release, default_options());
                if (!view.finished) continue;
                finished = true;
                EXPECT_GE(*view.sides.back().end_secs, tail_end - 1.0) << now;
                EXPECT_LE(*view.sides.back().end_secs, tail_end + 1.0) << now;
            }
            EXPECT_TRUE(finished);
        }
    }
}

// Recorded into one file: side A (2:00 + 1:00) fades out through the same tail, then its run-out,
// the turn-over and side B (one 1:00 track). Side A ends where its tail dies, a second's rounding
// aside.
TEST(LiveView, EndsASideBeforeTheTurnOverWhereItsFaintTailDies) {
    const Release release = release_of({{"A1", 120}, {"A2", 60}, {"B1", 60}});
    Timeline timeline;
    timeline.add(5, kSilenceDb).add(120, kMusicDb).add(2.5, kSilenceDb).add(57, kMusicDb);
    timeline.add(1, kSilenceDb + 2.5f).add(1, kSilenceDb + 2.0f).add(1, kSilenceDb + 1.5f);
    timeline.add(1, kSilenceDb + 1.2f);
    const double tail_end = timeline.duration();
    timeline.add(8, kSilenceDb).add(15, kLiftedDb, 0.0f).add(3, kSilenceDb);
    timeline.add(60, kMusicDb).add(30, kSilenceDb);
    for (const bool with_band : {false, true}) {
        SCOPED_TRACE(with_band);
        const LiveView view = LiveAnalysis().update(timeline.first(tail_end + 60.0, with_band),
                                                    release, default_options());
        EXPECT_EQ(view.current, 1u);
        ASSERT_TRUE(view.sides[0].end_secs);
        EXPECT_GE(*view.sides[0].end_secs, tail_end - 1.0);
        EXPECT_LE(*view.sides[0].end_secs, tail_end + 1.0);
    }
}

// The last side (1:00 + 1:00) plays 5-125.4 s with a 3 s gap; a hidden track starts 19.6 s after
// its music, in the second the view would have said finished: the sound already recorded of that
// second keeps it from saying so.
TEST(LiveView, NeverSaysFinishedOnceAHiddenTrackHasSounded) {
    const Release release = release_of({{"A1", 60}, {"A2", 60}});
    Timeline timeline;
    timeline.add(5, kSilenceDb).add(60, kMusicDb).add(3, kSilenceDb).add(57.4, kMusicDb);
    timeline.add(19.6, kSilenceDb).add(30, kMusicDb).add(30, kSilenceDb);
    for (const bool with_band : {true, false}) {
        SCOPED_TRACE(with_band);
        LiveAnalysis following;
        for (double now = 140.0; now <= 176.0; now += 0.1) {
            SCOPED_TRACE(now);
            const LiveView view =
                following.update(timeline.first(now, with_band), release, default_options());
            EXPECT_FALSE(view.finished);
        }
    }
}

// Recorded into one file: side A (2:00 + 1:00) plays from 5 s, its second track opening with 24 s
// of soft music after a 2.5 s gap; its run-out, the turn-over, side B (one 1:00 track).
TEST(LiveView, NeverEndsASideInsideAQuietOpening) {
    const Release release = release_of({{"A1", 120}, {"A2", 60}, {"B1", 60}});
    Timeline timeline;
    timeline.add(5, kSilenceDb).add(120, kMusicDb).add(2.5, kSilenceDb);
    timeline.phrases(24, kSoftMusicDb).add(36, kMusicDb);
    const double a_end = timeline.duration();
    timeline.add(6, kSilenceDb).add(15, kLiftedDb, 0.0f).add(3, kSilenceDb);
    const double b_start = timeline.duration();
    timeline.add(60, kMusicDb).add(30, kSilenceDb);

    LiveAnalysis following;
    for (double now = 1.0; now <= timeline.duration(); now += 1.0) {
        SCOPED_TRACE(now);
        const LiveView view = following.update(timeline.first(now), release, default_options());
        const LiveSide& a = view.sides[0];
        if (a.end_secs) {
            EXPECT_NEAR(*a.end_secs, a_end, 0.05);
        }
        EXPECT_EQ(view.current, now < a_end + 8.0 ? 0u : 1u);
        if (now >= b_start + 2.0) {
            EXPECT_FALSE(view.waiting);
        }
    }
}

// A first side without a listed length that plays 50 s, its run-out, the turn-over, then side B
// (1:00 + 1:00, listed): side A ends at the turn-over, and side B is followed to its end.
TEST(LiveView, EndsAShortSideWithoutAListedLengthAtTheTurnOver) {
    const Release release = release_of({{"A1", std::nullopt}, {"B1", 60}, {"B2", 60}});
    Timeline timeline;
    timeline.add(5, kSilenceDb).add(50, kMusicDb).add(6, kSilenceDb);
    timeline.add(15, kLiftedDb, 0.0f).add(3, kSilenceDb);
    const double b_start = timeline.duration();
    timeline.add(60, kMusicDb).add(3, kSilenceDb).add(57, kMusicDb);
    const double last_music = timeline.duration();
    timeline.add(30, kSilenceDb);

    LiveAnalysis following;
    for (double now = 1.0; now <= timeline.duration(); now += 1.0) {
        SCOPED_TRACE(now);
        const LiveView view = following.update(timeline.first(now), release, default_options());
        if (now < b_start + 2.0) continue;
        expect_turned_over(view, 55.0, 0.05, b_start);
        EXPECT_EQ(view.finished, now >= last_music + 20.0);
        if (view.finished) {
            ASSERT_TRUE(view.sides[1].end_secs);
            EXPECT_NEAR(*view.sides[1].end_secs, last_music, 0.05);
        }
    }
}

TEST(LiveView, LastSideEndsOnlyWithTheRecordingsLastMusic) {
    // A 25 s pause inside the only side, after enough of it, is not its end: music follows.
    const Release release = release_of({{"A1", 50}, {"A2", 50}});
    Timeline timeline;
    timeline.add(5, kSilenceDb).add(70, kMusicDb).add(25, kSilenceDb).add(10, kMusicDb);
    LiveView view = update_live(timeline.all(), release, default_options());
    ASSERT_EQ(view.sides.size(), 1u);
    EXPECT_FALSE(view.sides[0].end_secs);
    EXPECT_FALSE(view.finished || view.waiting);

    timeline.add(20, kSilenceDb);
    view = update_live(timeline.all(), release, default_options());
    ASSERT_TRUE(view.sides[0].end_secs);
    EXPECT_NEAR(*view.sides[0].end_secs, 110.0, 0.05);
    EXPECT_TRUE(view.finished);
    EXPECT_FALSE(view.waiting);
    EXPECT_EQ(view.current, 0u);
}

// Samples pushed block by block, as the recorder does: surface noise, a tone, surface noise.
TEST(LiveView, FollowsSamplesPushedIntoTheLiveEnvelope) {
    constexpr std::uint32_t kRate = 8000;
    LiveEnvelope live;
    live_envelope_reset(live, kRate, 2);
    std::uint32_t noise_state = 1;
    std::uint64_t frame = 0;
    const auto push_secs = [&](double secs, bool tone) {
        std::vector<float> block;
        const auto frames = static_cast<std::uint64_t>(secs * kRate);
        for (std::uint64_t i = 0; i < frames; ++i, ++frame) {
            noise_state = noise_state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(noise_state >> 8) / 16777216.0f - 0.5f;
            const float sample =
                tone ? 0.14f * static_cast<float>(std::sin(0.3 * static_cast<double>(frame)))
                     : 0.002f * noise;
            block.push_back(sample);
            block.push_back(sample);
            // Blocks that end mid-window, as the input device delivers them.
            if (block.size() == 1002) {
                live_envelope_push(live, block);
                block.clear();
            }
        }
        live_envelope_push(live, block);
    };
    // Two listed tracks but no gap between them: only 20 s of silence ends the side.
    const Release release = release_of({{"A1", 50}, {"A2", 50}});
    push_secs(5, false);
    push_secs(65, true);
    push_secs(10, false);
    LiveView view = update_live(live_envelope_snapshot(live), release, default_options());
    EXPECT_NEAR(view.recorded_secs, 80.0, 0.01);
    ASSERT_TRUE(view.sides[0].start_secs);
    EXPECT_NEAR(*view.sides[0].start_secs, 5.0, 0.05);
    EXPECT_FALSE(view.sides[0].end_secs);
    EXPECT_FALSE(view.finished);

    push_secs(15, false);
    view = update_live(live_envelope_snapshot(live), release, default_options());
    ASSERT_TRUE(view.sides[0].end_secs);
    EXPECT_NEAR(*view.sides[0].end_secs, 70.0, 0.05);
    EXPECT_TRUE(view.finished);
}

TEST(LiveSideUpdate, SnapsAPlayingSidesTrackToTheDeepestGapNearItsListedStart) {
    struct Case {
        const char* name;
        std::vector<Gap> gaps;
        double now;
        double start;
        bool found;
    };
    // The side starts at 10 s; its first track lists 3:00, so the second is expected at 190 s.
    const std::vector<Case> cases{
        {"gap 5 s early", {gap_at(180.0, 185.0, 30.0f)}, 250.0, 185.0, true},
        {"no gap within the snap window", {gap_at(170.0, 179.9, 30.0f)}, 250.0, 190.0, false},
        {"deeper wins over nearer",
         {gap_at(186.0, 189.0, 12.0f), gap_at(195.0, 198.0, 20.0f)},
         250.0,
         198.0,
         true},
        {"equal depth: nearer wins",
         {gap_at(184.0, 186.0, 20.0f), gap_at(190.0, 191.0, 20.0f)},
         250.0,
         191.0,
         true},
        {"exact tie: later wins",
         {gap_at(185.0, 188.0, 20.0f), gap_at(190.0, 192.0, 20.0f)},
         250.0,
         192.0,
         true},
        {"gap still running at the recorded end",
         {gap_at(186.0, 190.5, 30.0f)},
         190.5,
         190.0,
         false},
        {"gap before the side start", {gap_at(8.0, 9.0, 30.0f)}, 250.0, 190.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSide side = playing_side(10.0, {180.0, 60.0});
        live_side_update(side, c.gaps, c.now, default_options());
        EXPECT_EQ(side.tracks[0].start_secs, 10.0);
        EXPECT_TRUE(side.tracks[0].found);
        ASSERT_TRUE(side.tracks[1].start_secs);
        EXPECT_DOUBLE_EQ(*side.tracks[1].start_secs, c.start);
        EXPECT_EQ(side.tracks[1].found, c.found);
    }
}

TEST(LiveSideUpdate, PredictsFromTheLastKnownStartAndHonoursTheCutLead) {
    // Track 2 found at 100 s (the gap's end less the 0.5 s lead); track 3 is predicted from there,
    // and track 4 from that prediction.
    LiveSide side = playing_side(0.0, {100.0, 50.0, 40.0, std::nullopt});
    AnalysisOptions options = default_options();
    options.cut_lead_secs = 0.5;
    live_side_update(side, std::vector<Gap>{gap_at(97.0, 100.5, 25.0f)}, 300.0, options);
    EXPECT_DOUBLE_EQ(*side.tracks[1].start_secs, 100.0);
    EXPECT_TRUE(side.tracks[1].found);
    EXPECT_DOUBLE_EQ(*side.tracks[2].start_secs, 150.0);
    EXPECT_FALSE(side.tracks[2].found);
    EXPECT_DOUBLE_EQ(*side.tracks[3].start_secs, 190.0);
    EXPECT_FALSE(side.tracks[3].found);
}

TEST(LiveSideUpdate, WithoutDurationsTakesEachNextGapUntilNoneIsLeft) {
    LiveSide side = playing_side(5.0, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const std::vector<Gap> gaps{gap_at(2.0, 4.0, 30.0f), gap_at(60.0, 62.0, 3.0f),
                                gap_at(130.0, 131.0, 30.0f)};
    live_side_update(side, gaps, 200.0, default_options());
    EXPECT_EQ(side.tracks[1].start_secs, 62.0);
    EXPECT_EQ(side.tracks[2].start_secs, 131.0);
    EXPECT_TRUE(side.tracks[1].found && side.tracks[2].found);
    EXPECT_FALSE(side.tracks[3].start_secs);
    EXPECT_FALSE(side.tracks[3].found);
}

TEST(LiveSideUpdate, WithoutDurationsPassesOverTheRestsOfATracksFirstSeconds) {
    // A sparse intro: rests 2, 4 and 12 s into the first track; its end at 60-62 s.
    LiveSide side = playing_side(5.0, {std::nullopt, std::nullopt, std::nullopt});
    const std::vector<Gap> gaps{gap_at(7.0, 7.5, 25.0f),   gap_at(9.0, 9.8, 25.0f),
                                gap_at(16.0, 16.9, 25.0f), gap_at(60.0, 62.0, 25.0f),
                                gap_at(70.0, 70.8, 25.0f), gap_at(80.0, 81.0, 25.0f)};
    live_side_update(side, gaps, 200.0, default_options());
    EXPECT_EQ(side.tracks[1].start_secs, 62.0);
    EXPECT_EQ(side.tracks[2].start_secs, 81.0);
    EXPECT_TRUE(side.tracks[1].found && side.tracks[2].found);
}

TEST(LiveSideUpdate, PlacesTheCutsOfAnEndedSide) {
    // Tracks of 300, 200, 100 and 400 s; deep gaps at the first two boundaries, none at the third.
    LiveSide side = playing_side(0.0, {300.0, 200.0, 100.0, 400.0});
    side.end_secs = 1000.0;
    const std::vector<Gap> gaps{gap_at(298.0, 302.0, 25.0f), gap_at(498.0, 502.0, 25.0f)};
    live_side_update(side, gaps, 1010.0, default_options());
    EXPECT_DOUBLE_EQ(*side.tracks[1].start_secs, 302.0);
    EXPECT_DOUBLE_EQ(*side.tracks[2].start_secs, 502.0);
    EXPECT_TRUE(side.tracks[1].found && side.tracks[2].found);
    EXPECT_DOUBLE_EQ(*side.tracks[3].start_secs, 600.0);
    EXPECT_FALSE(side.tracks[3].found);

    LiveSide unstarted = playing_side(0.0, {300.0, 200.0});
    unstarted.start_secs.reset();
    live_side_update(unstarted, gaps, 1010.0, default_options());
    EXPECT_FALSE(unstarted.tracks[0].start_secs || unstarted.tracks[1].start_secs);
}

}  // namespace live_test
}  // namespace sondrel
