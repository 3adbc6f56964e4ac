/*
 * Synthesises a stereo recording sample by sample, builds a release whose track lengths imply
 * chosen boundaries, and runs the real analysis on the pair to obtain the cuts. The timing comes
 * from music_start and music_end throughout, so the written audio and the listed lengths share one
 * time line. With the defaults, music fills 0.5 to 20.5, 25.5 to 45.5 and 50.5 to 70.5 seconds.
 */
#include "support/live_side.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "support/audio_bytes.hpp"
#include "support/side_levels.hpp"

namespace sondrel::test {
namespace {

constexpr std::uint32_t kRate = 44100;

// The peak of a sine whose RMS level is `db` relative to 1.0. RMS is peak / sqrt(2), so -20 dB
// gives 0.1 * 1.414 = 0.141.
double sine_amplitude(double db) {
    return std::sqrt(2.0) * std::pow(10.0, db / 20.0);
}

}  // namespace

std::filesystem::path LiveSide::write(const TempDir& dir, Between between) const {
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    // Powers of sines at different frequencies add, so dividing by sqrt(3) keeps the three-note
    // chord at -20 dB RMS as a whole: each note peaks at about 0.082.
    const double chord = sine_amplitude(-20.0) / std::sqrt(3.0);
    // The noise has unit deviation, so its RMS equals this factor; -25 dB gives about 0.056.
    const double level = std::pow(10.0, between_db / 20.0);
    const double groove = std::pow(10.0, -70.0 / 20.0);
    const auto frames = static_cast<std::size_t>((music_end(tracks - 1) + kLeadSecs) * kRate);
    std::vector<double> samples;
    samples.reserve(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // One draw serves both channels, so the groove noise is identical left and right.
        const double noise = groove * unit(random);
        double left = noise;
        double right = noise;
        for (int k = 0; k < tracks; ++k) {
            if (t >= music_start(k) && t < music_end(k)) {
                double sound = 0.0;
                for (const double hz : {220.0 + 40.0 * k, 277.0 + 40.0 * k, 330.0 + 40.0 * k}) {
                    sound += chord * std::sin(2.0 * std::numbers::pi * hz * t);
                }
                left += sound;
                right += sound;
            }
            // Sound between tracks starts after the first silence and lasts between_secs; the
            // second silence follows from the next music_start. Nothing is added after the last
            // track.
            const double from = music_end(k) + silence_secs;
            if (k + 1 >= tracks || t < from || t >= from + between_secs) continue;
            // Both values are drawn whichever kind is chosen, so the generator advances equally
            // and the groove noise stays the same across kinds for one seed and timing.
            const double a = unit(random);
            const double b = unit(random);
            switch (between) {
                // Independent draws leave the channels uncorrelated, which is what sets this case
                // apart from the two below.
                case Between::Applause:
                    left += level * a;
                    right += level * b;
                    break;
                case Between::NoiseAlikeInBoth:
                    left += level * a;
                    right += level * a;
                    break;
                case Between::HumAlikeInBoth: {
                    const double hum =
                        sine_amplitude(between_db) * std::sin(2.0 * std::numbers::pi * 150.0 * t);
                    left += hum;
                    right += hum;
                    break;
                }
            }
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    const std::filesystem::path path = dir / "side.wav";
    pcm16_wav(2, kRate, samples).write_to(path);
    return path;
}

// N boundaries list N + 1 tracks, the last ending where the music ends. Lengths are rounded to
// whole seconds one by one: with the defaults, boundaries 23 and 48 give 22.5, 25 and 22.5, listed
// as 23, 25 and 23.
Release LiveSide::listed_with_boundaries(std::span<const double> boundaries) const {
    std::vector<Track> listed;
    double from = music_start(0);
    for (std::size_t k = 0; k <= boundaries.size(); ++k) {
        const double to = k < boundaries.size() ? boundaries[k] : music_end(tracks - 1);
        listed.push_back(listed_track("A" + std::to_string(k + 1), std::lround(to - from)));
        from = to;
    }
    return release_of(std::move(listed));
}

std::vector<PlacedCut> analysed_cuts(const std::filesystem::path& path, const Release& release,
                                     bool keep_file) {
    auto analysis = analyze_file(path, [](double) { return true; });
    EXPECT_TRUE(analysis);
    // EXPECT records the failure but does not return, so the guard is still needed before the
    // result is used.
    if (!analysis) return {};
    // Removing the file here makes the next analysis run without the audio on disk.
    if (!keep_file) std::filesystem::remove(path);
    const LoadedRecordings loaded{{path}, {*analysis}};
    auto result = analyze_recordings(loaded, release, {});
    EXPECT_TRUE(result && result->sides.size() == 1);
    if (!result || result->sides.size() != 1) return {};
    return result->sides[0].cuts;
}

}  // namespace sondrel::test
