// End to end on audio: a four-side album made with sox, loaded and analysed against its release,
// once as one file per side and once as one file for the whole album.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "support/album_fixture.hpp"
#include "support/quiet_stubs.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::album_release;
using test::AlbumMaker;
using test::AlbumSide;
using test::kFlipSecs;
using test::side_secs;
using test::track_starts;

const std::vector<AlbumSide>& kSides = test::album_sides();

// Compares one found side with the side that was made. `offset_secs` is where the side begins in
// its file, so the same check serves a file per side and a whole album. The first start is the
// side's own start; each later one is a cut.
void expect_side_found(const SideAnalysis& found, const AlbumSide& side, double offset_secs) {
    SCOPED_TRACE(std::string("side ") + side.letter);
    const std::vector<double> starts = track_starts(side, offset_secs);
    EXPECT_EQ(found.name, std::string(1, side.letter));
    EXPECT_NEAR(found.start_secs, starts[0], 0.1);
    // A side of n tracks has n - 1 cuts. This must stop the check on a mismatch, since the loop
    // reads starts[i + 1] for each cut.
    ASSERT_EQ(found.cuts.size(), starts.size() - 1);
    for (std::size_t i = 0; i < found.cuts.size(); ++i) {
        EXPECT_NEAR(found.cuts[i].secs, starts[i + 1], 0.1) << "cut " << i;
        EXPECT_FALSE(found.cuts[i].flagged) << "cut " << i;
    }
    ASSERT_EQ(found.tracks.size(), starts.size());
    EXPECT_FALSE(found.length_flagged);
    // The run-out groove, well above the pauses' noise, is trimmed off but shown, never written.
    ASSERT_TRUE(found.hidden_audio);
    // Quiet sound is recorded in hidden_audio but filtered out by audible_hidden_audio, so both
    // are checked.
    EXPECT_TRUE(found.hidden_audio->quiet);
    EXPECT_FALSE(found.audible_hidden_audio());
}

// Holds the audio files, made once for the suite and shared by its tests, which must therefore
// only read them.
class AnalyzeAlbum : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempDir();
        AlbumMaker maker(s_folder->path());
        // The files are stored in the order of kSides, so index s means the same side in both
        // lists. The album file is then built from them.
        for (const AlbumSide& side : kSides) s_side_files.push_back(maker.side(side));
        s_album_file = maker.album(s_side_files);
    }
    static void TearDownTestSuite() {
        // Deleting the folder object here ties its life to the suite, instead of leaving it to the
        // end of the program.
        delete s_folder;
        s_folder = nullptr;
    }

    static test::TempDir* s_folder;
    static std::vector<fs::path> s_side_files;
    static fs::path s_album_file;
};

test::TempDir* AnalyzeAlbum::s_folder = nullptr;
std::vector<fs::path> AnalyzeAlbum::s_side_files;
fs::path AnalyzeAlbum::s_album_file;

TEST_F(AnalyzeAlbum, CutsEverySideFileAtItsTrackStarts) {
    test::QuietSink sink;
    auto loaded = analyze_files(s_side_files, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto analysis = analyze_recordings(*loaded, album_release(), AnalysisOptions{});
    ASSERT_TRUE(analysis) << analysis.error().message();
    EXPECT_EQ(analysis->missing_sides, 0u);
    ASSERT_EQ(analysis->sides.size(), kSides.size());
    for (std::size_t s = 0; s < kSides.size(); ++s) {
        // The files are given in side order, so side s must come from recording s, with no
        // reordering by length.
        EXPECT_EQ(analysis->sides[s].recording, s);
        expect_side_found(analysis->sides[s], kSides[s], 0.0);
    }
}

TEST_F(AnalyzeAlbum, SplitsAWholeAlbumFileIntoItsSides) {
    test::QuietSink sink;
    // A single file for a release of several sides is taken as the whole album and divided.
    auto loaded = analyze_files(std::vector<fs::path>{s_album_file}, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto analysis = analyze_recordings(*loaded, album_release(), AnalysisOptions{});
    ASSERT_TRUE(analysis) << analysis.error().message();
    EXPECT_EQ(analysis->missing_sides, 0u);
    ASSERT_EQ(analysis->sides.size(), kSides.size());
    double offset = 0.0;
    for (std::size_t s = 0; s < kSides.size(); ++s) {
        expect_side_found(analysis->sides[s], kSides[s], offset);
        // The next side starts after this side's length and the pause for the flip. The offset
        // adds up over the sides, so a wrong length would shift every later expectation.
        offset += side_secs(kSides[s]) + kFlipSecs;
    }
}

}  // namespace
}  // namespace sondrel
