// End to end on audio: a four-side album made with sox, loaded and analysed against its release,
// once as one file per side and once as one file for the whole album.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/progress/progress.hpp"
#include "support/run.hpp"
#include "support/side_levels.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kSilenceSecs = 1.0;  // before the lead-in and after the run-out
constexpr double kLeadInSecs = 2.0;   // groove noise running straight into the first track
constexpr double kPauseSecs = 2.0;    // before the run-out groove
constexpr double kRunOutSecs = 4.0;   // groove noise after the last track
constexpr double kFlipSecs = 6.0;     // between sides in the whole-album file

struct AlbumSide {
    char letter;
    std::vector<double> track_secs;
    std::vector<double> gap_secs;  // one between each pair of tracks
};

const std::vector<AlbumSide> kSides{
    {'A', {24.31, 17.0, 31.25}, {2.013, 1.537}},
    {'B', {28.0, 21.6}, {2.949}},
    {'C', {19.7, 26.02, 15.0}, {2.505, 1.826}},
    {'D', {33.4, 22.0}, {2.218}},
};

class NullSink : public ProgressSink {
public:
    void report(Progress) override {}
    bool cancelled() override { return false; }
};

// Generated audio: pink-noise tracks at about -20 dB, pauses of white noise at about -60 dB,
// groove noise at about -42 dB. -R keeps the noise the same on every run.
class AlbumMaker {
public:
    explicit AlbumMaker(const fs::path& folder) : m_folder(folder) {}

    fs::path side(const AlbumSide& side) {
        std::vector<fs::path> pieces{noise("whitenoise", kSilenceSecs, -50),
                                     noise("pinknoise", kLeadInSecs, -28)};
        for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
            if (i > 0) pieces.push_back(noise("whitenoise", side.gap_secs[i - 1], -50));
            pieces.push_back(noise("pinknoise", side.track_secs[i], -6));
        }
        pieces.push_back(noise("whitenoise", kPauseSecs, -50));
        pieces.push_back(noise("pinknoise", kRunOutSecs, -28));
        pieces.push_back(noise("whitenoise", kSilenceSecs, -50));
        return join(pieces, std::string("side_") + side.letter + ".wav");
    }

    fs::path album(const std::vector<fs::path>& sides) {
        std::vector<fs::path> pieces;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            if (i > 0) pieces.push_back(noise("whitenoise", kFlipSecs, -50));
            pieces.push_back(sides[i]);
        }
        return join(pieces, "album.wav");
    }

private:
    fs::path noise(const std::string& kind, double secs, int gain_db) {
        const fs::path path = m_folder / ("piece" + std::to_string(m_count++) + ".wav");
        test::run_ok({"sox", "-D", "-R", "-n", "-r", std::to_string(kRate), "-c", "1", "-b", "16",
                      path.string(), "synth", std::to_string(secs), kind, "gain",
                      std::to_string(gain_db)});
        return path;
    }

    fs::path join(const std::vector<fs::path>& pieces, const std::string& name) {
        std::vector<std::string> argv{"sox", "-D", "-R"};
        for (const fs::path& piece : pieces) argv.push_back(piece.string());
        const fs::path path = m_folder / name;
        argv.push_back(path.string());
        test::run_ok(argv);
        return path;
    }

    fs::path m_folder;
    int m_count = 0;
};

double side_secs(const AlbumSide& side) {
    double secs = 2 * kSilenceSecs + kLeadInSecs + kPauseSecs + kRunOutSecs;
    for (double track : side.track_secs) secs += track;
    for (double gap : side.gap_secs) secs += gap;
    return secs;
}

// Where each track's sound begins, from the start of the file holding the side.
std::vector<double> track_starts(const AlbumSide& side, double side_offset_secs) {
    std::vector<double> starts;
    double at = side_offset_secs + kSilenceSecs + kLeadInSecs;
    for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
        starts.push_back(at);
        at += side.track_secs[i] + (i < side.gap_secs.size() ? side.gap_secs[i] : 0.0);
    }
    return starts;
}

// Listed lengths in whole seconds, each track's pause after it counted in, as listings do.
Release album_release() {
    std::vector<Track> tracks;
    for (const AlbumSide& side : kSides) {
        for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
            const double gap = i < side.gap_secs.size() ? side.gap_secs[i] : 0.0;
            tracks.push_back(test::listed_track(side.letter + std::to_string(i + 1),
                                                std::lround(side.track_secs[i] + gap)));
        }
    }
    return test::release_of(std::move(tracks));
}

void expect_side_found(const SideAnalysis& found, const AlbumSide& side, double offset_secs) {
    SCOPED_TRACE(std::string("side ") + side.letter);
    const std::vector<double> starts = track_starts(side, offset_secs);
    EXPECT_EQ(found.name, std::string(1, side.letter));
    EXPECT_NEAR(found.start_secs, starts[0], 0.1);
    ASSERT_EQ(found.cuts.size(), starts.size() - 1);
    for (std::size_t i = 0; i < found.cuts.size(); ++i) {
        EXPECT_NEAR(found.cuts[i].secs, starts[i + 1], 0.1) << "cut " << i;
        EXPECT_FALSE(found.cuts[i].flagged) << "cut " << i;
    }
    ASSERT_EQ(found.tracks.size(), starts.size());
    EXPECT_FALSE(found.length_flagged);
    EXPECT_FALSE(found.hidden_audio);
}

class AnalyzeAlbum : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TempDir();
        AlbumMaker maker(s_folder->path());
        for (const AlbumSide& side : kSides) s_side_files.push_back(maker.side(side));
        s_album_file = maker.album(s_side_files);
    }
    static void TearDownTestSuite() {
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
    NullSink sink;
    auto loaded = analyze_files(s_side_files, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto analysis = analyze_recordings(*loaded, album_release(), AnalysisOptions{});
    ASSERT_TRUE(analysis) << analysis.error().message();
    EXPECT_EQ(analysis->missing_sides, 0u);
    ASSERT_EQ(analysis->sides.size(), kSides.size());
    for (std::size_t s = 0; s < kSides.size(); ++s) {
        EXPECT_EQ(analysis->sides[s].recording, s);
        expect_side_found(analysis->sides[s], kSides[s], 0.0);
    }
}

TEST_F(AnalyzeAlbum, SplitsAWholeAlbumFileIntoItsSides) {
    NullSink sink;
    auto loaded = analyze_files(std::vector<fs::path>{s_album_file}, sink);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto analysis = analyze_recordings(*loaded, album_release(), AnalysisOptions{});
    ASSERT_TRUE(analysis) << analysis.error().message();
    EXPECT_EQ(analysis->missing_sides, 0u);
    ASSERT_EQ(analysis->sides.size(), kSides.size());
    double offset = 0.0;
    for (std::size_t s = 0; s < kSides.size(); ++s) {
        expect_side_found(analysis->sides[s], kSides[s], offset);
        offset += side_secs(kSides[s]) + kFlipSecs;
    }
}

}  // namespace
}  // namespace sondrel
