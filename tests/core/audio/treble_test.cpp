#include "core/audio/treble.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kTrebleRate = 44100;

// What each second of the test recording holds.
enum class TrebleSound {
    unlike_noise,  // a noise of its own in each channel, as applause
    alike_noise,   // the same noise in both channels
    low_tone,      // 440 Hz in both channels
    high_tone,     // 6 kHz in both channels, as crickets
    silence,
};

constexpr TrebleSound kTrebleSeconds[] = {TrebleSound::unlike_noise, TrebleSound::alike_noise,
                                          TrebleSound::low_tone, TrebleSound::high_tone,
                                          TrebleSound::silence};

std::filesystem::path treble_recording(const test::TempDir& dir, std::uint16_t channels) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> samples;
    for (std::size_t i = 0; i < std::size(kTrebleSeconds) * kTrebleRate; ++i) {
        const double t = static_cast<double>(i) / kTrebleRate;
        const double a = noise(random);
        const double b = noise(random);
        double left = 0.0;
        double right = 0.0;
        switch (kTrebleSeconds[i / kTrebleRate]) {
            case TrebleSound::unlike_noise:
                left = a;
                right = b;
                break;
            case TrebleSound::alike_noise:
                left = right = a;
                break;
            case TrebleSound::low_tone:
                left = right = 0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
                break;
            case TrebleSound::high_tone:
                left = right = 0.1 * std::sin(2.0 * std::numbers::pi * 6000.0 * t);
                break;
            case TrebleSound::silence:
                break;
        }
        samples.push_back(left);
        if (channels == 2)
            samples.push_back(right);
    }
    const std::filesystem::path path = dir / "treble.wav";
    test::pcm16_wav(channels, kTrebleRate, samples).write_to(path);
    return path;
}

std::vector<std::optional<Treble>> measured_trebles(const std::filesystem::path& path) {
    auto reader = open_recording(path);
    EXPECT_TRUE(reader);
    std::vector<FrameSpan> spans;
    for (std::uint64_t s = 0; s < std::size(kTrebleSeconds); ++s)
        spans.push_back({s * kTrebleRate, (s + 1) * kTrebleRate});
    spans.push_back({kTrebleRate, kTrebleRate});            // empty
    spans.push_back({10 * kTrebleRate, 11 * kTrebleRate});  // past the end
    auto trebles = measure_treble(**reader, spans);
    EXPECT_TRUE(trebles);
    return trebles ? *trebles : std::vector<std::optional<Treble>>{};
}

TEST(Treble, TellsBroadbandSoundWithUnlikeChannelsFromMusic) {
    // White noise keeps most of its power above 4 kHz, a low tone none, a high tone nearly all;
    // only noise of its own in each channel is as wide in the treble as it is loud.
    const test::TempDir dir;
    const auto trebles = measured_trebles(treble_recording(dir, 2));
    ASSERT_EQ(trebles.size(), std::size(kTrebleSeconds) + 2);
    struct Expected {
        float share_lo, share_hi, width_lo, width_hi;
    };
    const Expected expected[] = {{-2.0F, 0.0F, -0.5F, 0.5F},
                                 {-2.0F, 0.0F, -120.0F, -60.0F},
                                 {-120.0F, -40.0F, -120.0F, -60.0F},
                                 {-3.0F, 0.5F, -120.0F, -60.0F}};
    for (std::size_t s = 0; s < std::size(expected); ++s) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(trebles[s]);
        EXPECT_GE(trebles[s]->share_db, expected[s].share_lo);
        EXPECT_LE(trebles[s]->share_db, expected[s].share_hi);
        EXPECT_GE(trebles[s]->width_db, expected[s].width_lo);
        EXPECT_LE(trebles[s]->width_db, expected[s].width_hi);
    }
    // Silence, an empty span and one past the end have no treble to tell.
    for (std::size_t s = std::size(expected); s < trebles.size(); ++s) EXPECT_FALSE(trebles[s]);
}

TEST(Treble, OneChannelIsNeverWide) {
    const test::TempDir dir;
    const auto trebles = measured_trebles(treble_recording(dir, 1));
    ASSERT_TRUE(trebles.at(0));
    EXPECT_GE(trebles[0]->share_db, -2.0F);
    EXPECT_EQ(trebles[0]->width_db, -120.0F);
}

}  // namespace
}  // namespace sondrel
