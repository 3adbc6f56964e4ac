#include "core/export/album_gain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/analysis/file_analysis.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/export/export_types.hpp"
#include "core/export/peak_meters.hpp"
#include "support/audio_bytes.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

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

// A stereo 16-bit recording of quiet noise with one loud sample at `loud_frame` (right channel).
void write_recording_with_click(const fs::path& path, std::uint64_t frames,
                                std::uint64_t loud_frame, std::int32_t loud) {
    std::vector<std::int32_t> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int32_t>((i * 7919) % 2001) - 1000;
    samples[loud_frame * 2 + 1] = loud;
    test::wav_file({.channels = 2}, test::int_samples(samples, 16, 2, test::Order::Little))
        .write_to(path);
}

ReviewRecording loaded_recording(const fs::path& path) {
    ReviewRecording recording;
    recording.path = path;
    auto reader = open_recording(path);
    EXPECT_TRUE(reader.has_value());
    recording.format = (*reader)->format();
    auto envelope = file_envelope(**reader, [](std::uint64_t) { return true; });
    EXPECT_TRUE(envelope.has_value());
    recording.envelope = std::move(*envelope);
    return recording;
}

// A loaded recording's window peaks stand in for reading whole windows; the edges of a side
// outside whole windows are still read, so the peak is exactly the one a full reading finds,
// wherever the loudest sample lies.
TEST(AlbumGain, TakesWholeWindowsFromTheLoadedEnvelope) {
    test::TempDir dir;
    const fs::path path = dir / "side.wav";
    // Ten whole windows of 441 frames and a part window of 200; the side is frames 100 to 4500.
    const std::uint64_t frames = 10 * 441 + 200, start = 100, end = 4500;
    struct Row {
        const char* where;
        std::uint64_t frame;
        std::int32_t value;
    };
    const Row rows[] = {
        {"first frame of the side", start, 30000},
        {"head edge", 300, -31000},
        {"last frame before the whole windows", 440, 29000},
        {"first whole window", 441, 28000},
        {"whole windows", 2000, -32768},
        {"last frame of the whole windows", 4409, 27000},
        {"tail edge in the file's part window", 4450, 26000},
        {"last frame of the side", end - 1, -25000},
        {"before the side", 50, 32767},
        {"after the side", 4550, 32767},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        write_recording_with_click(path, frames, row.frame, row.value);
        const double want = *scan_sample_peak(path, start, end);
        if (row.frame >= start && row.frame < end)
            EXPECT_EQ(want, std::abs(row.value) / 32768.0);
        else
            EXPECT_EQ(want, 1000 / 32768.0);

        Analysis analysis;
        analysis.recordings.push_back(loaded_recording(path));
        ASSERT_EQ(analysis.recordings[0].envelope.window_peaks.size(), 10u);
        SideAnalysis side = test::even_side("A", 0, end, 1, 0);
        side.start_frame = start;
        analysis.sides.push_back(side);
        test::RecordingSink sink;
        auto gain = measure_album_gain(analysis, PeakKind::Sample, sink);
        ASSERT_TRUE(gain.has_value()) << gain.error().message();
        EXPECT_EQ(*gain, album_gain(want));
    }
}

// Loading a recording leaves its window peaks in the envelope the export receives.
TEST(AlbumGain, LoadingKeepsTheWindowPeaksTheGainTakes) {
    test::TempDir dir;
    const fs::path path = dir / "side.wav";
    write_recording_with_click(path, 100 * 441 + 7, 4321, -20000);
    test::RecordingSink reading;
    const std::vector<fs::path> paths = {path};
    auto loaded = analyze_files(paths, reading);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    const FileAnalysis& file = loaded->analyses[0];
    ASSERT_EQ(file.envelope.window_peaks.size(), 100u);
    EXPECT_EQ(file.envelope.window_peaks[4321 / 441], 20000u);

    Analysis analysis;
    analysis.recordings.push_back({path, file.gaps, file.envelope, file.format});
    SideAnalysis side = test::even_side("A", 0, 100 * 441, 1, 0);
    side.start_frame = 3;
    analysis.sides.push_back(side);
    test::RecordingSink sink;
    auto gain = measure_album_gain(analysis, PeakKind::Sample, sink);
    ASSERT_TRUE(gain.has_value()) << gain.error().message();
    EXPECT_EQ(*gain, album_gain(20000 / 32768.0));
}

// Window peaks of a file that has changed since it was loaded are not trusted, and a side that
// runs past its recording's end fails as a full reading does.
TEST(AlbumGain, ReadsTheFileWhenTheLoadedEnvelopeCannotStandIn) {
    test::TempDir dir;
    const fs::path path = dir / "side.wav";
    write_recording_with_click(path, 20 * 441, 1000, 8000);
    Analysis analysis;
    analysis.recordings.push_back(loaded_recording(path));
    analysis.sides.push_back(test::even_side("A", 0, 20 * 441, 1, 0));

    write_recording_with_click(path, 20 * 441 + 1, 3000, 16384);  // one frame longer, louder
    test::RecordingSink sink;
    auto gain = measure_album_gain(analysis, PeakKind::Sample, sink);
    ASSERT_TRUE(gain.has_value()) << gain.error().message();
    EXPECT_EQ(*gain, album_gain(0.5));

    analysis.sides[0].end_frame = 20 * 441 + 2;
    gain = measure_album_gain(analysis, PeakKind::Sample, sink);
    ASSERT_FALSE(gain.has_value());
    EXPECT_EQ(gain.error().message(), scan_sample_peak(path, 0, 20 * 441 + 2).error().message());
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
