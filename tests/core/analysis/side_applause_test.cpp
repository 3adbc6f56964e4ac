#include "core/analysis/side_applause.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "support/live_side.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace side_applause_test {

// A live side of three tracks with 5 s of noise as loud as the music between them and no
// silence anywhere: unlike in the two channels it is applause, alike in both it may be a noisy
// passage of the music.
constexpr test::LiveSide kSide{.between_db = -20.0, .seed = 11};

TEST(SideApplause, PlacesAListedCutFoundNearNoGapInTheApplauseAroundIt) {
    // The listing puts each boundary 3 s into the next track's music, and no gap lies anywhere.
    // Applause within the snap window is where the boundary lies: the cut goes there, sure. Noise
    // alike in both channels tells nothing: the cut stays where the listing puts it, found nowhere.
    struct Case {
        const char* name;
        test::Between between;
    };
    for (const Case& c : {Case{"applause", test::Between::Applause},
                          Case{"noise alike in both channels", test::Between::NoiseAlikeInBoth}}) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::filesystem::path path = kSide.write(dir, c.between);
        constexpr double kInto = 3.0;
        const std::vector<double> listed{kSide.music_start(1) + kInto,
                                         kSide.music_start(2) + kInto};
        const std::vector<PlacedCut> cuts =
            test::analysed_cuts(path, kSide.listed_with_boundaries(listed), true);
        ASSERT_EQ(cuts.size(), 2u);
        for (int k = 1; k < kSide.tracks; ++k) {
            SCOPED_TRACE(k);
            const PlacedCut& cut = cuts[static_cast<std::size_t>(k - 1)];
            if (c.between == test::Between::Applause) {
                EXPECT_GE(cut.secs, kSide.music_end(k - 1) - 0.05);
                EXPECT_LE(cut.secs, kSide.music_start(k) + 0.05);
                EXPECT_FALSE(cut.flagged);
                EXPECT_TRUE(cut.doubts.empty());
            } else {
                EXPECT_NEAR(cut.secs, kSide.music_start(k) + kInto, 1.0);
                EXPECT_TRUE(cut.flagged);
                EXPECT_EQ(cut.doubts, DoubtSet{Doubt::not_found});
            }
        }
    }
}

TEST(SideApplause, HearsNothingWhereTheRecordingCannotBeRead) {
    const std::vector<ApplauseAround> asked{{0, 30.0, {{{25.0, 25.5}, std::nullopt}}}};
    const test::TempDir dir;
    const std::filesystem::path missing = dir / "gone.wav";
    const AudioFormat format{};
    for (const std::filesystem::path* path :
         {static_cast<const std::filesystem::path*>(nullptr), &missing}) {
        EXPECT_TRUE(hear_applause(path, format, asked).empty());
    }
}

}  // namespace side_applause_test
}  // namespace sondrel
