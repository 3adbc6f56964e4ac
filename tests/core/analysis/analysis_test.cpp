#include "core/analysis/analysis.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <system_error>
#include <vector>

namespace sondrel {
namespace {

TEST(AnalyzeError, ShowsItsTexts) {
    const AudioError unsupported = AudioError::unsupported("a.txt", "not a WAV or AIFF file");
    struct Case {
        AnalyzeError error;
        AnalyzeError::Kind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {AnalyzeError::file_count(3, 2), AnalyzeError::Kind::FileCount,
         "got 3 files for a release with 2 sides: give one file per side, or one file for the "
         "whole album"},
        {AnalyzeError::no_files(), AnalyzeError::Kind::NoFiles, "no files given"},
        {AnalyzeError::no_tracks(), AnalyzeError::Kind::NoTracks,
         "the release has no tracks to split"},
        {unsupported, AnalyzeError::Kind::Unsupported, unsupported.message()},
        {AudioError::cancelled(), AnalyzeError::Kind::Cancelled, "cancelled"},
        {AudioError::damaged("b.wav", "the file ends early"), AnalyzeError::Kind::Damaged,
         AudioError::damaged("b.wav", "the file ends early").message()},
        {AudioError::read("c.wav", std::make_error_code(std::errc::no_such_file_or_directory)),
         AnalyzeError::Kind::Read,
         AudioError::read("c.wav", std::make_error_code(std::errc::no_such_file_or_directory))
             .message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.text);
    }
    EXPECT_EQ(AnalyzeError(unsupported).audio(), unsupported);
}

TEST(AnalysisOptions, DefaultsAreTheDesktopDefaults) {
    EXPECT_EQ(AnalysisOptions{}, (AnalysisOptions{10.0, 0.3, 0.0, true}));
}

TEST(SideAnalysis, QuietHiddenAudioIsNotAudible) {
    SideAnalysis side;
    EXPECT_EQ(side.audible_hidden_audio(), std::nullopt);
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
