#include "core/analysis/side_applause.hpp"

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
namespace side_applause_test {

constexpr std::uint32_t kRate = 44100;
constexpr double kMusicSecs = 20.0;
constexpr double kBetweenSecs = 5.0;
constexpr double kLeadSecs = 0.5;
constexpr int kTracks = 3;

double music_start(int track) {
    return kLeadSecs + track * (kMusicSecs + kBetweenSecs);
}
double music_end(int track) {
    return music_start(track) + kMusicSecs;
}

// A live side of three tracks of plain chords at -20 dBFS with 5 s of noise as loud between
// them and no silence anywhere: unlike in the two channels it is applause, alike in both it may
// be a noisy passage of the music.
std::filesystem::path side_without_silences(const test::TempDir& dir, bool unlike) {
    std::mt19937 random(11);
    std::normal_distribution<double> unit(0.0, 1.0);
    const double chord = std::sqrt(2.0) * std::pow(10.0, -20.0 / 20.0) / std::sqrt(3.0);
    const double noise = std::pow(10.0, -20.0 / 20.0);
    const double groove = std::pow(10.0, -70.0 / 20.0);
    const auto frames = static_cast<std::size_t>((music_end(kTracks - 1) + kLeadSecs) * kRate);
    std::vector<double> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double hiss = groove * unit(random);
        double left = hiss;
        double right = hiss;
        for (int k = 0; k < kTracks; ++k) {
            if (t >= music_start(k) && t < music_end(k)) {
                for (const double hz : {220.0 + 40.0 * k, 277.0 + 40.0 * k, 330.0 + 40.0 * k}) {
                    const double sound = chord * std::sin(2.0 * std::numbers::pi * hz * t);
                    left += sound;
                    right += sound;
                }
            }
            if (k + 1 < kTracks && t >= music_end(k) && t < music_start(k + 1)) {
                const double a = unit(random);
                left += noise * a;
                right += noise * (unlike ? unit(random) : a);
            }
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    const std::filesystem::path path = dir / "side.wav";
    test::pcm16_wav(2, kRate, samples).write_to(path);
    return path;
}

TEST(SideApplause, PlacesAListedCutFoundNearNoGapInTheApplauseAroundIt) {
    // The listing puts each boundary 3 s into the next track's music, and no gap lies anywhere.
    // Applause within the snap window is where the boundary lies: the cut goes there, sure. Noise
    // alike in both channels tells nothing: the cut stays where the listing puts it, found nowhere.
    struct Case {
        const char* name;
        bool unlike;
    };
    for (const Case& c : {Case{"applause", true}, Case{"noise alike in both channels", false}}) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::filesystem::path path = side_without_silences(dir, c.unlike);
        auto analysis = analyze_file(path, [](double) { return true; });
        ASSERT_TRUE(analysis);
        const LoadedRecordings loaded{{path}, {*analysis}};
        constexpr double kInto = 3.0;
        const double first = music_start(1) + kInto - music_start(0);
        const double inner = music_start(2) - music_start(1);
        const double last = music_end(kTracks - 1) - music_start(kTracks - 1) - kInto;
        const Release release = test::release_of({test::listed_track("A1", std::lround(first)),
                                                  test::listed_track("A2", std::lround(inner)),
                                                  test::listed_track("A3", std::lround(last))});
        auto result = analyze_recordings(loaded, release, {});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->sides.size(), 1u);
        const std::vector<PlacedCut>& cuts = result->sides[0].cuts;
        ASSERT_EQ(cuts.size(), 2u);
        for (int k = 1; k < kTracks; ++k) {
            SCOPED_TRACE(k);
            const PlacedCut& cut = cuts[static_cast<std::size_t>(k - 1)];
            if (c.unlike) {
                EXPECT_GE(cut.secs, music_end(k - 1) - 0.05);
                EXPECT_LE(cut.secs, music_start(k) + 0.05);
                EXPECT_FALSE(cut.flagged);
                EXPECT_TRUE(cut.doubts.empty());
            } else {
                EXPECT_NEAR(cut.secs, music_start(k) + kInto, 1.0);
                EXPECT_TRUE(cut.flagged);
                EXPECT_EQ(cut.doubts, DoubtSet{Doubt::not_found});
            }
        }
    }
}

TEST(SideApplause, LeavesTheCutsWhereTheRecordingCannotBeRead) {
    CutPlacement placement;
    placement.start_secs = 0.0;
    placement.end_secs = 60.0;
    placement.cuts = {{30.0, 0.0, true, {Doubt::not_found}}};
    const CutPlacement before = placement;
    const test::TempDir dir;
    const std::filesystem::path missing = dir / "gone.wav";
    const AudioFormat format{};
    for (const std::filesystem::path* path :
         {static_cast<const std::filesystem::path*>(nullptr), &missing}) {
        place_lost_cuts_in_applause(path, format, {}, placement);
        EXPECT_EQ(placement.cuts, before.cuts);
    }
}

}  // namespace side_applause_test
}  // namespace sondrel
