// A side of a whole-album recording judged against its own groove noise finds gaps the recording
// as a whole does not; the levels above the rumble at their ends are read when the side asks.

#include "core/analysis/side_band.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <vector>

#include "core/analysis/analyze.hpp"
#include "core/analysis/file_analysis.hpp"
#include "support/audio_bytes.hpp"
#include "support/quiet_stubs.hpp"
#include "support/side_levels.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAlbumRate = 44100;

double album_tone(double amplitude, double hz, double t) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * t);
}

// Writes a mono 16-bit recording `secs` long of `sound(t)` (full scale 1) plus a little hiss,
// `hiss(t)` of full scale.
fs::path write_album(const test::TempDir& dir, double secs,
                     const std::function<double(double)>& sound,
                     const std::function<double(double)>& hiss) {
    std::vector<double> samples;
    std::uint32_t noise = 1;
    for (std::size_t i = 0; static_cast<double>(i) < secs * kAlbumRate; ++i) {
        const double t = static_cast<double>(i) / kAlbumRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double x = hiss(t) * white + sound(t);
        samples.push_back(x);
    }
    const fs::path path = dir / "album.wav";
    test::pcm16_wav(1, kAlbumRate, samples).write_to(path);
    return path;
}

// Side A plays on a groove with loud rumble (a 20 Hz sine), side B on one of faint hiss, 17 dB
// quieter, which sets the recording's floor: against it side A's gap passes for music, and the
// recording measures no levels above the rumble there. Side A's second track opens with a faint
// 1 kHz note a second before its music, under the rumble on the plain levels.
constexpr double kSideAGapStart = 31.0;
constexpr double kSideAFirstNote = 34.0;
constexpr double kSideAMusicBack = 35.0;
constexpr double kFlipStart = 70.0;
constexpr double kSideBFrom = 80.0;
constexpr double kAlbumSecs = 146.0;

double album_sound(double t, double first_note_amplitude) {
    const bool side_a = t < kFlipStart;
    const bool flip = t >= kFlipStart && t < kSideBFrom;
    if (flip) return 0.0;
    double x = side_a ? album_tone(0.01, 20.0, t) : 0.0;
    const bool music = (t >= 1.0 && t < kSideAGapStart) || (t >= kSideAMusicBack && t < 65.0) ||
                       (t >= 81.0 && t < 111.0) || (t >= 113.0 && t < 143.0);
    if (music) x += album_tone(0.1, 440.0, t);
    if (t >= kSideAFirstNote && t < kSideAMusicBack)
        x += album_tone(first_note_amplitude, 1000.0, t);
    return x;
}

double album_hiss(double t) {
    if (t >= kFlipStart && t < kSideBFrom) return 0.0;
    return t < kFlipStart ? 0.0003 : 0.001;
}

TEST(AnalyzeRecordings, HearsAQuietFirstNoteUnderTheRumbleOnASideOfAWholeAlbum) {
    // Without the note the cut goes where the music returns; with it, where the note starts.
    struct Case {
        const char* name;
        double first_note_amplitude;
        double cut_secs;
    };
    for (const Case& c : {Case{"no first note", 0.0, kSideAMusicBack},
                          Case{"a faint first note", 0.002, kSideAFirstNote}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = write_album(
            dir, kAlbumSecs, [&](double t) { return album_sound(t, c.first_note_amplitude); },
            album_hiss);
        test::QuietSink sink;
        auto loaded = analyze_files(std::vector<fs::path>{path}, sink);
        ASSERT_TRUE(loaded) << loaded.error().message();
        for (const Gap& gap : loaded->analyses[0].gaps) {
            EXPECT_FALSE(gap.start < kSideAMusicBack && gap.end > kSideAGapStart)
                << "the recording itself found side A's gap";
        }
        const Release release =
            test::release_of({test::listed_track("A1", 30), test::listed_track("A2", 30),
                              test::listed_track("B1", 30), test::listed_track("B2", 30)});
        auto analysis = analyze_recordings(*loaded, release, AnalysisOptions{});
        ASSERT_TRUE(analysis) << analysis.error().message();
        ASSERT_EQ(analysis->sides.size(), 2u);
        const SideAnalysis& a = analysis->sides[0];
        ASSERT_EQ(a.cuts.size(), 1u);
        EXPECT_NEAR(a.cuts[0].secs, c.cut_secs, 0.05);
        EXPECT_FALSE(a.cuts[0].flagged);
        const SideAnalysis& b = analysis->sides[1];
        ASSERT_EQ(b.cuts.size(), 1u);
        EXPECT_NEAR(b.cuts[0].secs, 113.0, 0.05);
    }
}

TEST(SideBandLevels, ReadsOnlyTheGapEndsTheRecordingMissed) {
    // The recording measured the levels above the rumble around its own gap's end (at 113 s);
    // side A's own gap ends at 35 s, where they are read now, and joined to the recording's.
    test::TempDir dir;
    const fs::path path = write_album(
        dir, kAlbumSecs, [](double t) { return album_sound(t, 0.0); }, album_hiss);
    auto analysis = analyze_file(path, [](double) { return true; });
    ASSERT_TRUE(analysis) << analysis.error().message();
    const std::size_t recording_stretches = analysis->band.stretches.size();
    ASSERT_GT(recording_stretches, 0u);

    // Side A's envelope starts 0.5 s into the recording; its gap from 30.5 to 34.5 s of it.
    const std::size_t first_window = 50;
    Envelope side;
    side.hop_secs = analysis->envelope.hop_secs;
    side.levels.assign(analysis->envelope.levels.begin() + first_window,
                       analysis->envelope.levels.begin() + 7000);
    side.duration_secs = static_cast<double>(side.levels.size()) * side.hop_secs;
    const std::vector<Gap> gaps{{kSideAGapStart - 0.5, kSideAMusicBack - 0.5, 20.0F}};

    auto band = side_band_levels(path, *analysis, side, gaps, first_window);
    ASSERT_TRUE(band) << band.error().message();
    EXPECT_EQ(band->stretches.size(), recording_stretches + 1);
    const BandLevels::Part read = BandView{&*band, first_window}.ending_at(3050, 3480);
    EXPECT_EQ(read.first, 3050u);
    EXPECT_EQ(read.levels.size(), 430u);
    // Where the recording had measured them already, its levels are kept.
    for (const BandStretch& stretch : analysis->band.stretches) {
        const BandLevels::Part part =
            band->ending_at(stretch.first, stretch.first + stretch.levels.size());
        ASSERT_EQ(part.levels.size(), stretch.levels.size());
        EXPECT_TRUE(std::equal(part.levels.begin(), part.levels.end(), stretch.levels.begin()));
    }

    // Gaps whose ends the recording measured need nothing read.
    auto none = side_band_levels(path, *analysis, analysis->envelope, analysis->gaps, 0);
    ASSERT_TRUE(none) << none.error().message();
    EXPECT_TRUE(none->stretches.empty());
}

}  // namespace
}  // namespace sondrel
