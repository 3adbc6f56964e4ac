#include "core/export/album_gain.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/export/export_types.hpp"
#include "core/export/peak_meters.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

TEST(AlbumGain, BringsThePeakToMinusOneDecibel) {
    struct Row {
        double peak;
        std::optional<double> reported;
    };
    const Row rows[] = {
        {0.5, 5.02},  {1.0, -1.0},  {0.891, std::nullopt},
        {0.89, 0.01}, {2.0, -7.02}, {0.0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.peak);
        auto gain = album_gain(row.peak);
        EXPECT_EQ(gain.has_value(), row.reported.has_value());
        if (!gain) continue;
        EXPECT_EQ(report_gain_db(gain->gain_db), row.reported);
        EXPECT_DOUBLE_EQ(gain->factor, std::pow(10.0, gain->gain_db / 20.0));
    }
    EXPECT_NEAR(album_gain(0.5)->factor, 1.7825, 1e-4);
    EXPECT_EQ(album_peak({0.25, std::nan(""), 0.5, 0.125}), 0.5);
    EXPECT_EQ(album_peak({}), 0.0);
}

TEST(AlbumGain, MeasuresAudibleHiddenAudioButNotQuietAudio) {
    test::TempDir dir;
    // A quiet first second, then a loud second: hidden audio lies in the loud part.
    auto path = dir / "side.wav";
    test::make_recording(dir / "quiet.wav", 1.0, 0.25);
    test::make_recording(dir / "loud.wav", 1.0, 0.5);
    test::run_ok({"sox", (dir / "quiet.wav").string(), (dir / "loud.wav").string(), path.string()});
    Analysis analysis;
    analysis.recordings.push_back({path, {}, {}, {}});
    analysis.sides.push_back(test::even_side("A", 0, 44100, 1, 0));
    HiddenAudio hidden;
    hidden.side_end_frame = 44100;
    hidden.end_frame = 88200;
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        hidden.quiet = quiet;
        analysis.sides[0].hidden_audio = hidden;
        test::RecordingSink sink;
        auto gain = measure_album_gain(analysis, PeakKind::Sample, sink);
        ASSERT_TRUE(gain.has_value()) << gain.error().message();
        EXPECT_EQ(report_gain_db((*gain)->gain_db), quiet ? 11.04 : 5.02);
        EXPECT_EQ(sink.reports(), std::vector<Progress>{Progress::Measuring{}});
    }
}

// A side is measured in stretches: its peak is still the largest anywhere on it, and a side that
// runs past its recording's end still fails as one read to its end would.
TEST(AlbumGain, MeasuresLongSidesInStretchesAsOne) {
    test::TempDir dir;
    // Over a million frames, the loud part in the last stretch.
    auto path = dir / "side.wav";
    test::make_recording(dir / "quiet.wav", 23.0, 0.25, {"-b", "16", "-c", "1"});
    test::make_recording(dir / "loud.wav", 2.0, 0.5, {"-b", "16", "-c", "1"});
    test::run_ok({"sox", (dir / "quiet.wav").string(), (dir / "loud.wav").string(), path.string()});
    const std::uint64_t frames = 25 * 44100;
    Analysis analysis;
    analysis.recordings.push_back({path, {}, {}, {}});
    analysis.sides.push_back(test::even_side("A", 0, frames, 1, 0));
    test::RecordingSink sink;
    auto gain = measure_album_gain(analysis, PeakKind::Sample, sink);
    ASSERT_TRUE(gain.has_value()) << gain.error().message();
    EXPECT_EQ(*gain, album_gain(*scan_sample_peak(path, 0, frames)));

    analysis.sides[0].end_frame = frames + 1;
    gain = measure_album_gain(analysis, PeakKind::Sample, sink);
    ASSERT_FALSE(gain.has_value());
    EXPECT_EQ(gain.error().message(), scan_sample_peak(path, 0, frames + 1).error().message());
}

TEST(AlbumGain, StopsWhenCancelled) {
    test::TempDir dir;
    Analysis analysis = test::two_side_analysis(dir.path());
    test::RecordingSink sink;
    sink.cancel_when = [](const std::vector<Progress>&) { return true; };
    auto gain = measure_album_gain(analysis, PeakKind::True, sink);
    ASSERT_FALSE(gain.has_value());
    EXPECT_EQ(gain.error().message(), "cancelled; nothing written");
}

}  // namespace
}  // namespace sondrel
