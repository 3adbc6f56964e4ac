/*
 * Checks the small value types and conversions of the analysis without any audio: default options,
 * the filter on quiet hidden audio, and the step between seconds and frames.
 */
#include "core/analysis/analysis.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace sondrel {
namespace {

TEST(AnalysisOptions, DefaultsAreTheDesktopDefaults) {
    EXPECT_EQ(AnalysisOptions{}, (AnalysisOptions{10.0, 0.3, 0.0, true}));
}

TEST(SideAnalysis, QuietHiddenAudioIsNotAudible) {
    SideAnalysis side;
    EXPECT_EQ(side.audible_hidden_audio(), std::nullopt);
    // The frames match the seconds at 44100 Hz: 120.5 * 44100 = 5314050. The last value marks the
    // sound as quiet.
    side.hidden_audio = HiddenAudio{120.5, 130.0, 5314050, 5733000, true};
    EXPECT_EQ(side.audible_hidden_audio(), std::nullopt);
    side.hidden_audio->quiet = false;
    EXPECT_EQ(side.audible_hidden_audio(), side.hidden_audio);
}

TEST(Conversions, SecondsBecomeClampedFramesAndBack) {
    struct Case {
        double secs;
        std::uint64_t frame;
    };
    // Half a frame rounds up and 0.49 down; negative times and NaN give 0. 2.27 s would be frame
    // 100107, past the end, so it is clamped to 100000.
    for (Case c : {Case{1.0, 44100},
                   {0.5 / 44100, 1},
                   {0.49 / 44100, 0},
                   {-3.0, 0},
                   {std::numeric_limits<double>::quiet_NaN(), 0},
                   {1e9, 100000},
                   {2.27, 100000}}) {
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(secs_to_frame(c.secs, 44100, 100000), c.frame);
    }
    EXPECT_EQ(frame_to_secs(66150, 44100), 1.5);
    EXPECT_EQ(round_millis(1.23456), 1.235);
    EXPECT_EQ(round_millis(-1.23456), -1.235);
    EXPECT_EQ(round_millis(2.0004), 2.0);
}

}  // namespace
}  // namespace sondrel
