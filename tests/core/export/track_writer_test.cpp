/*
 * Checks write_track() on real files: what it leaves on disk when it succeeds, and which file its
 * message names when it fails. The fixture makes one recording per test, job_for() describes a
 * stretch of it as a TrackJob, and settings() supplies the matching export settings. The output
 * format goes in twice, through the job's conversion and through the settings, so both must be
 * given the same choice.
 */
#include "core/export/track_writer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/audio/reader.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

class TrackWriter : public ::testing::Test {
protected:
    TrackJob job_for(std::uint64_t start_frame, std::uint64_t end_frame, TrackFormat format,
                     std::optional<double> gain = std::nullopt) {
        TrackJob job;
        job.source = source;
        job.format = (*open_recording(source))->format();
        job.start_frame = start_frame;
        job.end_frame = end_frame;
        job.seed = 1;
        TrackOutput output = track_conversion(job.format, format, To24Bit::Off, gain);
        job.conversion = output.conversion;
        job.written.path = dir / "01 Track.x";
        job.temp_path = dir / ".01 Track.x.part.x";
        // A plain subtraction would wrap round for the backwards range: 600 to 500 in unsigned
        // numbers is a huge count.
        job.written.frames = frames_between(start_frame, end_frame);
        job.written.output_bits = output.bits;
        job.written.float_output = output.is_float;
        add_tag(job.tags, "TITLE", "Track");
        return job;
    }

    ExportSettings settings(bool flac) {
        return ExportSettings{
            dir.path(), *Template::parse("{title}"), std::nullopt, flac, false, false, false, false,
            {}};
    }

    // Must be declared before source, whose initialiser writes the recording into this folder;
    // members are initialised in order of declaration.
    test::TempDir dir;
    fs::path source = [this] {
        fs::path path = dir / "side.wav";
        test::make_recording(path, 0.5, 0.5, {"-b", "24"});
        return path;
    }();
};

TEST_F(TrackWriter, WritesAndVerifiesBothFormats) {
    for (bool flac : {true, false}) {
        SCOPED_TRACE(flac);
        TrackJob job = job_for(100, 20000, flac ? TrackFormat::Flac : TrackFormat::Wav, 0.7);
        auto written = write_track(job, settings(flac), nullptr);
        ASSERT_TRUE(written.has_value()) << written.error().message();
        // Success leaves the track under its temporary name only; nothing exists at the final path
        // yet.
        EXPECT_FALSE(fs::exists(job.written.path));
        std::string info = test::run_ok({"soxi", "-s", job.temp_path.string()});
        EXPECT_EQ(info, "19900\n");
        // The next format uses the same temporary name, and write_track() refuses a name that is
        // already taken.
        fs::remove(job.temp_path);
    }
}

TEST_F(TrackWriter, RefusesWhatCannotBeWrittenBeforeCreatingAFile) {
    struct Row {
        const char* name;
        std::uint64_t start_frame;
        std::uint64_t end_frame;
        bool flac;
        std::string error;
    };
    const std::string final_path = (dir / "01 Track.x").string();
    // The last row needs 715,827,883 * 6 = 4,294,967,298 data bytes, two more than 2^32. The
    // recording is far shorter than that, so getting the size error shows that the length is
    // judged before the samples run out.
    const Row rows[] = {
        {"empty", 500, 500, true, "could not encode " + final_path + ": the track is empty"},
        {"backwards", 600, 500, false, "could not encode " + final_path + ": the track is empty"},
        // 24-bit stereo: 6 bytes a frame; the RIFF size passes 32 bits.
        {"too long for WAV", 0, 715'827'883, false,
         "could not encode " + final_path + ": track is too long for WAV (4 GB limit)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrackJob job = job_for(row.start_frame, row.end_frame,
                               row.flac ? TrackFormat::Flac : TrackFormat::Wav);
        auto written = write_track(job, settings(row.flac), nullptr);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().message(), row.error);
        EXPECT_FALSE(fs::exists(job.temp_path));
    }
}

TEST_F(TrackWriter, ALinkAtTheTemporaryNameFailsNamingTheTrackAndStaysUntouched) {
    std::ofstream(dir / "victim") << "victim";
    for (bool flac : {true, false}) {
        SCOPED_TRACE(flac);
        TrackJob job = job_for(100, 20000, flac ? TrackFormat::Flac : TrackFormat::Wav);
        // Opening the name in the ordinary way would follow the link and overwrite the file behind
        // it. The expected "File exists" means the name itself is refused, and the message gives
        // the track's final path.
        fs::create_symlink(dir / "victim", job.temp_path);
        auto written = write_track(job, settings(flac), nullptr);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().message(),
                  "could not write " + job.written.path.string() + ": File exists");
        EXPECT_EQ(fs::read_symlink(job.temp_path), dir / "victim");
        fs::remove(job.temp_path);
    }
    std::ifstream victim(dir / "victim");
    std::string text((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "victim");
}

TEST_F(TrackWriter, ARecordingThatEndsEarlyNamesTheRecording) {
    // The range starts inside the recording and ends beyond it, so the fault appears only while
    // reading. The message therefore names the source, not the track.
    TrackJob job = job_for(20000, 23000, TrackFormat::Flac);
    auto written = write_track(job, settings(true), nullptr);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(),
              source.string() + ": damaged audio file: the file ends before the track does");
}

}  // namespace
}  // namespace sondrel
