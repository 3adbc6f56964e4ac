/*
 * Checks the kind and user-facing text of each analysis error, both those made by the analysis
 * itself and those wrapped around an AudioError, whose kind and message must come through
 * unchanged.
 */
#include "core/analysis/analyze_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace sondrel {
namespace {

TEST(AnalyzeError, ShowsItsTexts) {
    // Kept in a variable because it is compared three ways: by kind, by message and, at the end,
    // as the wrapped error itself.
    const AudioError unsupported = AudioError::unsupported("a.txt", "not a WAV or AIFF file");
    struct Case {
        AnalyzeError error;
        AnalyzeError::Kind kind;
        std::string text;
    };
    // file_count takes the files first and the sides second: (3, 2) reads "3 files for a release
    // with 2 sides". Swapped arguments would still compile, so the text is what catches them.
    const std::vector<Case> cases = {
        {AnalyzeError::file_count(3, 2), AnalyzeError::Kind::FileCount,
         "got 3 files for a release with 2 sides: give one file per side, or one file for the "
         "whole album"},
        {AnalyzeError::no_files(), AnalyzeError::Kind::NoFiles, "no files given"},
        {AnalyzeError::no_tracks(), AnalyzeError::Kind::NoTracks,
         "the release has no tracks to split"},
        {AnalyzeError(unsupported), AnalyzeError::Kind::Unsupported, unsupported.message()},
        {AnalyzeError(AudioError::cancelled()), AnalyzeError::Kind::Cancelled, "cancelled"},
        {AnalyzeError(AudioError::damaged("b.wav", "the file ends early")),
         AnalyzeError::Kind::Damaged,
         AudioError::damaged("b.wav", "the file ends early").message()},
        {AnalyzeError(
             AudioError::read("c.wav", std::make_error_code(std::errc::no_such_file_or_directory))),
         AnalyzeError::Kind::Read,
         AudioError::read("c.wav", std::make_error_code(std::errc::no_such_file_or_directory))
             .message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.text);
    }
    // The wrapped error can be had back whole, equal to the one put in.
    EXPECT_EQ(AnalyzeError(unsupported).audio(), unsupported);
}

}  // namespace
}  // namespace sondrel
