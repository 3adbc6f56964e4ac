#include "core/analysis/side_treble.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "support/live_side.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Between;

// A live side of three tracks, each but the last followed by a silence, 5 s of `between` 5 dB
// under the music, and another silence. The boundary before track k lies in
// [music_end(k - 1), music_start(k)]; the listing puts it amid the sound between the silences,
// as far from either.
constexpr test::LiveSide kSide{.silence_secs = 1.5};

TEST(SideTreble, ApplauseLittleUnderTheMusicMakesTheSideLive) {
    // Sound between two silences only 5 dB under the music is no clear pause by its level, and
    // the two silences around it are rivals. Broadband sound whose channels are unlike is applause
    // by its sound, at both boundaries alike: the side is live and the cuts are sure. Noise the
    // same in both channels, or a hum, may be a quiet passage of the music.
    struct Case {
        const char* name;
        Between between;
        bool live;
    };
    for (const Case& c : {Case{"applause", Between::Applause, true},
                          Case{"noise alike in both channels", Between::NoiseAlikeInBoth, false},
                          Case{"a hum", Between::HumAlikeInBoth, false}}) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::filesystem::path path = kSide.write(dir, c.between);
        const double middle = kSide.silence_secs + kSide.between_secs / 2.0;
        const std::vector<double> listed{kSide.music_end(0) + middle, kSide.music_end(1) + middle};
        // Loading measured the treble, so the file is no longer needed.
        const std::vector<PlacedCut> cuts =
            test::analysed_cuts(path, kSide.listed_with_boundaries(listed), false);
        ASSERT_EQ(cuts.size(), 2u);
        for (int k = 1; k < kSide.tracks; ++k) {
            SCOPED_TRACE(k);
            const PlacedCut& cut = cuts[static_cast<std::size_t>(k - 1)];
            EXPECT_GE(cut.secs, kSide.music_end(k - 1) - 0.05);
            EXPECT_LE(cut.secs, kSide.music_start(k) + 0.05);
            EXPECT_EQ(cut.flagged, !c.live);
        }
    }
}

TEST(SideTreble, TakenFromLoadingOrReadWhereLoadingLacksIt) {
    // A side of a whole-album recording finds its own gaps, between which loading may not have
    // measured: those stretches are read from the file, and stay unknown where it cannot be read.
    const test::TempDir dir;
    const std::filesystem::path path = kSide.write(dir, Between::Applause);
    auto analysis = analyze_file(path, [](double) { return true; });
    ASSERT_TRUE(analysis);
    ASSERT_EQ(analysis->trebles.size(), static_cast<std::size_t>(kSide.tracks - 1));
    struct Case {
        const char* name;
        bool measured;
        bool readable;
        bool known;
    };
    for (const Case& c :
         {Case{"measured while loading", true, false, true}, Case{"read again", false, true, true},
          Case{"neither", false, false, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Gap> gaps = analysis->gaps;
        const std::span<const StretchTreble> measured =
            c.measured ? std::span<const StretchTreble>(analysis->trebles)
                       : std::span<const StretchTreble>();
        add_stretch_trebles(c.readable ? &path : nullptr, analysis->format, measured, 0.0,
                            analysis->envelope.duration_secs, gaps);
        int applause = 0;
        for (const Gap& gap : gaps) {
            if (!gap.treble_after) continue;
            ++applause;
            EXPECT_GT(gap.treble_after->share_db, -9.0F);
            EXPECT_GT(gap.treble_after->width_db, -1.0F);
        }
        EXPECT_EQ(applause, c.known ? kSide.tracks - 1 : 0);
    }
}

}  // namespace
}  // namespace sondrel
