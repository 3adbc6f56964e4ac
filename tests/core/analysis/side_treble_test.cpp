#include "core/analysis/side_treble.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "support/audio_bytes.hpp"
#include "support/side_levels.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kLiveRate = 44100;
constexpr double kLiveMusicSecs = 20.0;
constexpr double kLiveSilenceSecs = 1.5;
constexpr double kLivePauseSecs = 5.0;
constexpr int kLiveTracks = 3;

// What sounds between the two silences after each track but the last.
enum class Between { Applause, NoiseAlikeInBoth, HumAlikeInBoth };

double sine_amplitude(double db) {
    return std::sqrt(2.0) * std::pow(10.0, db / 20.0);
}

// A live side of three tracks of plain chords at -20 dBFS, each but the last followed by a
// silence, 5 s of `between` 5 dB under the music, and another silence; faint groove noise
// throughout. The boundary before track k lies in [`live_music_end(k - 1)`, `live_music_start(k)`];
// the listing puts it amid the sound between the silences, as far from either.
double live_music_start(int track) {
    return 0.5 + track * (kLiveMusicSecs + 2 * kLiveSilenceSecs + kLivePauseSecs);
}
double live_music_end(int track) {
    return live_music_start(track) + kLiveMusicSecs;
}

std::filesystem::path live_side(const test::TempDir& dir, Between between) {
    std::mt19937 random(7);
    std::normal_distribution<double> unit(0.0, 1.0);
    const double chord = sine_amplitude(-20.0) / std::sqrt(3.0);
    const double pause = std::pow(10.0, -25.0 / 20.0);
    const double groove = std::pow(10.0, -70.0 / 20.0);
    const auto frames =
        static_cast<std::size_t>((live_music_end(kLiveTracks - 1) + 0.5) * kLiveRate);
    std::vector<double> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kLiveRate;
        const double noise = groove * unit(random);
        double left = noise;
        double right = noise;
        for (int k = 0; k < kLiveTracks; ++k) {
            if (t >= live_music_start(k) && t < live_music_end(k)) {
                double sound = 0.0;
                for (const double hz : {220.0 + 40.0 * k, 277.0 + 40.0 * k, 330.0 + 40.0 * k}) {
                    sound += chord * std::sin(2.0 * std::numbers::pi * hz * t);
                }
                left += sound;
                right += sound;
            }
            const double from = live_music_end(k) + kLiveSilenceSecs;
            if (k + 1 < kLiveTracks && t >= from && t < from + kLivePauseSecs) {
                const double a = unit(random);
                const double b = unit(random);
                switch (between) {
                    case Between::Applause:
                        left += pause * a;
                        right += pause * b;
                        break;
                    case Between::NoiseAlikeInBoth:
                        left += pause * a;
                        right += pause * a;
                        break;
                    case Between::HumAlikeInBoth: {
                        const double hum =
                            sine_amplitude(-25.0) * std::sin(2.0 * std::numbers::pi * 150.0 * t);
                        left += hum;
                        right += hum;
                        break;
                    }
                }
            }
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    const std::filesystem::path path = dir / "side.wav";
    test::pcm16_wav(2, kLiveRate, samples).write_to(path);
    return path;
}

TEST(SideTreble, ApplauseLittleUnderTheMusicMakesTheSideLive) {
    // Sound between two silences only 5 dB under the music is no clear pause by its level, and
    // the two silences around it are rivals. Broadband sound whose channels are unlike is applause
    // by its sound, at both boundaries alike: the side is live and the cuts are sure. Noise the
    // same in both channels, or a hum, may be a quiet passage of the music.
    struct Case {
        const char* name;
        Between between;
        bool live;
    };
    // Loading measured the treble, so the file is no longer needed.
    for (const Case& c : {Case{"applause", Between::Applause, true},
                          Case{"noise alike in both channels", Between::NoiseAlikeInBoth, false},
                          Case{"a hum", Between::HumAlikeInBoth, false}}) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::filesystem::path path = live_side(dir, c.between);
        auto analysis = analyze_file(path, [](double) { return true; });
        ASSERT_TRUE(analysis);
        std::filesystem::remove(path);
        const LoadedRecordings loaded{{path}, {*analysis}};
        const double middle = kLiveSilenceSecs + kLivePauseSecs / 2.0;
        const double first = live_music_end(0) + middle - live_music_start(0);
        const double inner = live_music_start(1) - live_music_start(0);
        const double last =
            live_music_end(kLiveTracks - 1) - live_music_end(kLiveTracks - 2) - middle;
        const Release release = test::release_of({test::listed_track("A1", std::lround(first)),
                                                  test::listed_track("A2", std::lround(inner)),
                                                  test::listed_track("A3", std::lround(last))});
        auto result = analyze_recordings(loaded, release, {});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->sides.size(), 1u);
        const std::vector<PlacedCut>& cuts = result->sides[0].cuts;
        ASSERT_EQ(cuts.size(), 2u);
        for (int k = 1; k < kLiveTracks; ++k) {
            SCOPED_TRACE(k);
            const PlacedCut& cut = cuts[static_cast<std::size_t>(k - 1)];
            EXPECT_GE(cut.secs, live_music_end(k - 1) - 0.05);
            EXPECT_LE(cut.secs, live_music_start(k) + 0.05);
            EXPECT_EQ(cut.flagged, !c.live);
        }
    }
}

TEST(SideTreble, TakenFromLoadingOrReadWhereLoadingLacksIt) {
    // A side of a whole-album recording finds its own gaps, between which loading may not have
    // measured: those stretches are read from the file, and stay unknown where it cannot be read.
    const test::TempDir dir;
    const std::filesystem::path path = live_side(dir, Between::Applause);
    auto analysis = analyze_file(path, [](double) { return true; });
    ASSERT_TRUE(analysis);
    ASSERT_EQ(analysis->trebles.size(), static_cast<std::size_t>(kLiveTracks - 1));
    struct Case {
        const char* name;
        bool measured;
        bool readable;
        bool known;
    };
    for (const Case& c : {Case{"measured while loading", true, false, true},
                          Case{"read again", false, true, true},
                          Case{"neither", false, false, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps = analysis->gaps;
        const std::span<const StretchTreble> measured =
            c.measured ? std::span<const StretchTreble>(analysis->trebles)
                       : std::span<const StretchTreble>();
        add_stretch_trebles(c.readable ? &path : nullptr, analysis->format, measured, 0.0,
                            analysis->envelope.duration_secs, gaps);
        int applause = 0;
        for (const Gap& gap : gaps) {
            if (!gap.treble_after) continue;
            ++applause;
            EXPECT_GT(gap.treble_after->share_db, -9.0F);
            EXPECT_GT(gap.treble_after->width_db, -1.0F);
        }
        EXPECT_EQ(applause, c.known ? kLiveTracks - 1 : 0);
    }
}

}  // namespace
}  // namespace sondrel
