#include "core/analysis/side_widths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/split/gap_widths.hpp"
#include "support/audio_bytes.hpp"
#include "support/side_levels.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kWidthRate = 44100;
// Noise of one level in both channels: independent in the first track, the same in the second
// (two tracks mixed apart), with 2 s of silence between and half a second at each end.
constexpr double kWideEnd = 8.5;
constexpr double kNarrowStart = 10.5;
constexpr double kWidthSecs = 19.0;

std::filesystem::path wide_then_narrow(const test::TempDir& dir) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> samples;
    const auto frames = static_cast<std::size_t>(kWidthSecs * kWidthRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kWidthRate;
        const double a = noise(random);
        const double b = noise(random);
        double left = 0.0;
        double right = 0.0;
        if (t >= 0.5 && t < kWideEnd) {
            left = a;
            right = b;
        } else if (t >= kNarrowStart && t < kWidthSecs - 0.5) {
            left = a;
            right = a;
        }
        samples.push_back(left);
        samples.push_back(right);
    }
    const std::filesystem::path path = dir / "side.wav";
    test::pcm16_wav(2, kWidthRate, samples).write_to(path);
    return path;
}

LoadedRecordings loaded_side(const std::filesystem::path& path) {
    auto analysis = analyze_file(path, [](double) { return true; });
    EXPECT_TRUE(analysis);
    return {{path}, {analysis ? *analysis : FileAnalysis{}}};
}

TEST(SideWidths, TellTracksOfOneLevelApartOnlyWhenTheSideLacksLengths) {
    // Loading measures no widths; placing cuts without listed lengths reads them from the file, so
    // the one gap parts sound of different widths and the cut is sure. Listed lengths place the cut
    // alone, and a file that can no longer be read leaves the widths unknown: at one level either
    // side, the gap may then be a pause and the cut wants review.
    struct Case {
        const char* name;
        long listed_secs;  // each track's, -1 for none
        bool file_kept;
        bool flagged;
    };
    for (const Case& c : {
             Case{"without lengths", -1, true, false},
             Case{"without lengths, file gone", -1, false, true},
             Case{"with lengths, file gone", 9, false, false},
         }) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::filesystem::path path = wide_then_narrow(dir);
        const LoadedRecordings loaded = loaded_side(path);
        ASSERT_EQ(loaded.analyses.size(), 1u);
        EXPECT_FALSE(loaded.analyses[0].width_spans.empty());
        for (const Gap& gap : loaded.analyses[0].gaps) {
            EXPECT_FALSE(gap.before_width_db);
            EXPECT_FALSE(gap.after_width_db);
        }
        if (!c.file_kept) std::filesystem::remove(path);
        const Release release = test::release_of(
            {test::listed_track("A1", c.listed_secs), test::listed_track("A2", c.listed_secs)});
        auto result = analyze_recordings(loaded, release, {});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->sides.size(), 1u);
        ASSERT_EQ(result->sides[0].cuts.size(), 1u);
        const PlacedCut& cut = result->sides[0].cuts[0];
        EXPECT_GT(cut.secs, kWideEnd);
        EXPECT_LE(cut.secs, kNarrowStart);
        EXPECT_EQ(cut.flagged, c.flagged);
    }
}

TEST(SideWidths, MeasureOnlyTheStretchesAroundTheGapsAsked) {
    const test::TempDir dir;
    const std::filesystem::path path = wide_then_narrow(dir);
    const LoadedRecordings loaded = loaded_side(path);
    ASSERT_EQ(loaded.analyses.size(), 1u);
    const FileAnalysis& analysis = loaded.analyses[0];
    std::vector<Gap> gaps = analysis.gaps;
    ASSERT_FALSE(gaps.empty());

    auto none = measure_side_widths(path, analysis, {}, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->stretches.empty());

    auto widths = measure_side_widths(path, analysis, gaps, 0);
    ASSERT_TRUE(widths);
    EXPECT_FALSE(widths->stretches.empty());
    add_stereo_widths(gaps, analysis.envelope.hop_secs, analysis.silent, 0, *widths);
    const auto long_gap = std::find_if(gaps.begin(), gaps.end(),
                                       [](const Gap& gap) { return gap.end - gap.start >= 1.0; });
    ASSERT_NE(long_gap, gaps.end());
    ASSERT_TRUE(long_gap->before_width_db && long_gap->after_width_db);
    EXPECT_NEAR(*long_gap->before_width_db, 0.0F, 1.0F);
    EXPECT_LT(*long_gap->after_width_db, -60.0F);

    std::filesystem::remove(path);
    EXPECT_FALSE(measure_side_widths(path, analysis, gaps, 0));
}

}  // namespace
}  // namespace sondrel
