#include "core/split/tick_beat.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sondrel {
namespace {

// Noise at -60 dB and, ending at window `music`, ticks whose onsets lie `spacing` windows apart,
// each a loud window of `peak` dB followed by `ring` windows at `ring_db`.
std::vector<float> ticks_before(std::size_t music, std::size_t count, std::size_t spacing,
                                float peak, std::size_t ring, float ring_db) {
    std::vector<float> levels(music + 100, -60.0F);
    for (std::size_t i = music; i < levels.size(); ++i) levels[i] = -20.0F;
    for (std::size_t k = 1; k <= count; ++k) {
        const std::size_t onset = music - k * spacing;
        levels[onset] = peak;
        for (std::size_t r = 1; r <= ring; ++r) levels[onset + r] = ring_db;
    }
    return levels;
}

// A count-in opening a side: ringing ticks a steady half second apart. Clicks that stop dead, or a
// single tick, are no beat.
TEST(BeatStart, OpeningBeatOfRingingTicks) {
    const BeatRule rule = opening_beat_rule(0.01);
    EXPECT_EQ(beat_start(ticks_before(500, 3, 50, -30.0F, 3, -50.0F), 0, 500, -60.0F, rule), 350U);
    EXPECT_EQ(beat_start(ticks_before(500, 3, 50, -30.0F, 0, -60.0F), 0, 500, -60.0F, rule), 500U);
    EXPECT_EQ(beat_start(ticks_before(500, 1, 50, -30.0F, 3, -50.0F), 0, 500, -60.0F, rule), 500U);
    // Sought back to `lo` only.
    EXPECT_EQ(beat_start(ticks_before(500, 3, 50, -30.0F, 3, -50.0F), 380, 500, -60.0F, rule),
              400U);
}

// Above the rumble a hi-hat's ticks count window by window, as thick as crackle is sparse; with no
// noise heard before them to judge crackle by, nothing is taken for a beat.
TEST(BeatStart, BandBeatAgainstTheCrackleBefore) {
    const BeatRule rule = band_beat_rule(0.01);
    const std::vector<float> beat = ticks_before(500, 4, 10, -45.0F, 0, -60.0F);
    EXPECT_EQ(beat_start(beat, 450, 500, -60.0F, rule), 460U);
    EXPECT_EQ(beat_start(beat, 0, 500, -60.0F, rule), 500U);
    // Ticks too far apart for a hi-hat make no beat.
    EXPECT_EQ(beat_start(ticks_before(500, 4, 30, -45.0F, 0, -60.0F), 350, 500, -60.0F, rule),
              500U);
    // Crackle as loud heard as thickly before them: the ticks are crackle too.
    std::vector<float> crackly = beat;
    for (std::size_t i = 0; i < 450; i += 10) crackly[i] = -45.0F;
    EXPECT_EQ(beat_start(crackly, 450, 500, -60.0F, rule), 500U);
}

}  // namespace
}  // namespace sondrel
