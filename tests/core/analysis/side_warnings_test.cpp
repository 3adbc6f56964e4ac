/*
 * Checks the text a user reads about doubtful sides. One test builds side analyses by hand and
 * compares the whole list of warnings, wording and order included; the other pins the clock format
 * in which those warnings give lengths and positions.
 */
#include "core/analysis/side_warnings.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace sondrel {
namespace {

TEST(SideWarnings, NamesEachSideOrTheRecording) {
    SideAnalysis unnamed;
    unnamed.length_flagged = true;
    unnamed.listed_secs = 600.0;
    // The recorded length is the listed one plus this difference: 600 - 75.4 = 524.6 s, shown as
    // 8:44.
    unnamed.length_diff_secs = -75.4;
    unnamed.hidden_audio = HiddenAudio{1805.0, 1830.9, 0, 0, true};
    SideAnalysis zero_length;
    zero_length.name = "C";
    zero_length.length_flagged = true;
    zero_length.listed_secs = 0.0;
    zero_length.length_diff_secs = 3725.0;
    zero_length.tracks.resize(2);
    zero_length.tracks[0].needs_review = true;
    // The second argument counts the sides not found: 2 present and 1 missing give "2 of 3".
    EXPECT_EQ(side_warnings(std::vector<SideAnalysis>{unnamed, zero_length}, 1),
              (std::vector<std::string>{
                  "found only 2 of 3 sides in the recording; the rest are missing",
                  "the recording: recorded length 8:44 differs from the listed 10:00 by more "
                  "than 10%",
                  "the recording: left out quiet sound at 30:05\u201330:30, probably run-out "
                  "groove",
                  "side C: recorded length 1:02:05 differs from the listed 0:00 by more than 10%",
                  "side C: 1 track(s) need review"}));
    EXPECT_TRUE(side_warnings({}, 0).empty());
}

TEST(TimeText, DropsFractionsAndPadsBelowTheLeadingField) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double secs;
        const char* text;
    };
    // Rounding would turn 3599.99 into 1:00:00, so fractions are cut off. Negative and NaN lengths
    // give 0:00.
    for (const Case& c : {Case{59.9, "0:59"}, Case{3600.0, "1:00:00"}, Case{754.0, "12:34"},
                          Case{-3.0, "0:00"}, Case{kNaN, "0:00"}, Case{3599.99, "59:59"},
                          Case{36061.0, "10:01:01"}, Case{605.0, "10:05"}}) {
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(time_text(c.secs), c.text);
    }
}

}  // namespace
}  // namespace sondrel
