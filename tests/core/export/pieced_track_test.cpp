/*
 * Checks that a FLAC track encoded in separate pieces is byte for byte the file a single encoder
 * writes. The first test covers the step that makes this possible, giving an encoded frame a new
 * number and new checksums. The fixture then makes recordings and jobs, and whole_file runs
 * write_track on a copy of a job to get the reference bytes. PiecedFlacTrack is compared with that
 * reference piece by piece, and write_tracks for a whole album. A recording that ends too early
 * must give the same error message by both routes.
 */
#include "core/export/pieced_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/audio/reader.hpp"
#include "core/export/flac_frames.hpp"
#include "core/export/samples.hpp"
#include "core/export/track_writer.hpp"
#include "core/export/track_writes.hpp"
#include "support/export_fixture.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A frame's coded number is FLAC's UTF-8-like coding; both checksums hold over the new bytes.
TEST(FlacFrames, RenumbersAFrameWithBothChecksums) {
    auto encoder = FlacPieceEncoder::start(44100, 1, 16, 0);
    ASSERT_TRUE(encoder.has_value());
    std::vector<std::int32_t> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int32_t>(i * 37 % 2000) - 1000;
    ASSERT_TRUE(encoder->push(SampleBlock{samples}).has_value());
    auto piece = encoder->finish();
    ASSERT_TRUE(piece.has_value());
    const std::vector<std::uint8_t>& frame = piece->frames;  // one short frame, numbered 0
    // The number starts at offset 4, and 0 takes one byte, which is the byte each row below
    // replaces.
    ASSERT_EQ(frame[4], 0x00);

    // The values sit on both sides of the points where the coding grows by a byte: 0x7F fits in
    // one and 0x80 needs two. 0xC2 0x80 carries the bits 00010 and 000000, so 2 * 64 = 128.
    const std::pair<std::uint64_t, std::vector<std::uint8_t>> rows[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    };
    for (const auto& [number, coded] : rows) {
        SCOPED_TRACE(number);
        std::vector<std::uint8_t> out = {0xAA};  // appended after what is there
        ASSERT_TRUE(append_renumbered_frame(frame, number, out).has_value());
        // The marker byte, plus the frame with its one-byte number swapped for the coded one: a
        // three-byte number makes the frame two bytes longer.
        ASSERT_EQ(out.size(), 1 + frame.size() - 1 + coded.size());
        const std::span<const std::uint8_t> renumbered = std::span(out).subspan(1);
        EXPECT_TRUE(std::equal(coded.begin(), coded.end(), renumbered.begin() + 4));
        // Header: 4 fixed bytes, the number, a 16-bit block size (1,000 frames), then its CRC-8.
        EXPECT_EQ(flac_crc8(renumbered.first(4 + coded.size() + 2 + 1)), 0);
        // A CRC run over data followed by its own CRC comes to 0, so no stored value has to be
        // picked out.
        EXPECT_EQ(flac_crc16(renumbered), 0);
        // The 48 bytes before the closing CRC-16 are encoded audio, which renumbering must leave
        // alone.
        EXPECT_TRUE(std::equal(renumbered.end() - 50, renumbered.end() - 2, frame.end() - 50));
    }
    std::vector<std::uint8_t> out;
    // Without its first byte the data no longer starts with a frame's sync code, so it has to be
    // refused.
    EXPECT_FALSE(append_renumbered_frame(std::span(frame).subspan(1), 5, out).has_value());
}

class PiecedTrack : public ::testing::Test {
protected:
    TrackJob job_for(const fs::path& source, std::uint64_t start_frame, std::uint64_t end_frame,
                     std::optional<double> gain, std::uint64_t seed, const std::string& name) {
        TrackJob job;
        job.source = source;
        job.format = (*open_recording(source))->format();
        job.start_frame = start_frame;
        job.end_frame = end_frame;
        job.seed = seed;
        // The conversion and the output depth both follow from the source format and the gain, so
        // they are taken from one result and cannot disagree.
        TrackOutput output = track_conversion(job.format, TrackFormat::Flac, To24Bit::On, gain);
        job.conversion = output.conversion;
        job.written.path = dir / (name + ".flac");
        job.temp_path = dir / ("." + name + ".flac.part.flac");
        job.written.frames = frames_between(start_frame, end_frame);
        job.written.output_bits = output.bits;
        add_tag(job.tags, "TITLE", name);
        return job;
    }

    ExportSettings flac_settings() {
        return ExportSettings{
            dir.path(), *Template::parse("{title}"), std::nullopt, true, false, false, false,
            false};
    }

    // The file one encoder makes of the job, written beside it.
    std::vector<std::uint8_t> whole_file(TrackJob job) {
        // The job is a copy, so the changed path stays in here and the caller's own temp_path is
        // free for the pieced file.
        job.temp_path += ".whole";
        auto written = write_track(job, flac_settings(), nullptr);
        EXPECT_TRUE(written.has_value()) << written.error().message();
        auto bytes = file_bytes(job.temp_path);
        fs::remove(job.temp_path);
        return bytes;
    }

    // Must be declared before the two recordings, since members are initialised in order of
    // declaration and their initialisers write into this directory.
    test::TempDir dir;
    fs::path side16 = [this] {
        fs::path path = dir / "side16.wav";
        test::make_recording(path, 1.0, 0.6);
        return path;
    }();
    fs::path side24 = [this] {
        fs::path path = dir / "side24.wav";
        test::make_recording(path, 1.0, 0.9, {"-b", "24", "-c", "1"});
        return path;
    }();
};

// Pieces written in any order make the file one encoder makes: copied, dithered with a gain,
// widened from 16 to 24 bits, mono and stereo, with a short last piece or none.
TEST_F(PiecedTrack, MakesTheFileOneEncoderMakes) {
    struct Row {
        const char* name;
        fs::path source;
        std::uint64_t start;
        std::uint64_t end;
        std::optional<double> gain;
        std::uint64_t piece_frames;
    };
    // The first row has 39,000 frames: nine pieces of 4,096 and a last one of 2,136. The third
    // divides into exactly three pieces, and the fourth, with 3,995 frames, fits in one.
    const Row rows[] = {
        {"copied 16-bit stereo", side16, 1000, 40000, std::nullopt, 4096},
        {"dithered into 24 bits", side16, 333, 44100, 0.8, 4096},
        {"24-bit mono with gain", side24, 0, 3 * 8192, 1.2, 8192},
        {"one piece", side24, 5, 4000, 0.5, 4096},
    };
    std::uint64_t seed = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The seed belongs to the job, so the reference and the pieces dither from the same one;
        // with different seeds the bytes could not be expected to match.
        TrackJob job = job_for(row.source, row.start, row.end, row.gain, seed++, "track");
        const auto want = whole_file(job);
        PiecedFlacTrack track(job, nullptr, row.piece_frames);
        ASSERT_TRUE(track.write_piece(0).has_value());
        // Runs from the last piece down to piece 1, and not at all when there is only piece 0. The
        // file is read straight after the loop with no closing call, so the final write_piece has
        // to leave it complete.
        for (std::size_t k = track.pieces(); k-- > 1;) {
            auto written = track.write_piece(k);
            ASSERT_TRUE(written.has_value()) << written.error().message();
        }
        EXPECT_EQ(file_bytes(job.temp_path), want);
        fs::remove(job.temp_path);
    }
}

TEST_F(PiecedTrack, FailsAsOneWriteWouldWhenTheRecordingEndsFirst) {
    // The recording has 44,100 frames. Piece 0 covers 40,000 to 44,096 and succeeds, piece 1
    // contains the end, and piece 2 starts at 48,192, beyond it.
    TrackJob job = job_for(side16, 40000, 50000, std::nullopt, 1, "track");
    const std::string whole = [&] {
        TrackJob alone = job;
        alone.temp_path += ".whole";
        return write_track(alone, flac_settings(), nullptr).error().message();
    }();
    PiecedFlacTrack track(job, nullptr, 4096);
    ASSERT_TRUE(track.write_piece(0).has_value());
    // The piece the recording ends in, and one that starts past its end.
    for (std::size_t piece : {std::size_t{1}, track.pieces() - 1}) {
        auto failed = track.write_piece(piece);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().message(), whole);
    }
}

// Three tracks, cut into pieces wherever fewer are left than there are workers: the files are
// those of single encoders, and each track is reported once.
TEST_F(PiecedTrack, WritesAnAlbumInPiecesOnAllWorkers) {
    // With pieces of 4,096 frames the last track, 4,100 long, leaves only four frames for its
    // second piece.
    std::vector<TrackJob> jobs = {
        job_for(side16, 0, 10000, 0.9, 1, "one"),
        job_for(side16, 10000, 40000, 0.9, 2, "two"),
        job_for(side16, 40000, 44100, 0.9, 3, "three"),
    };
    std::vector<std::vector<std::uint8_t>> want;
    for (const auto& job : jobs) want.push_back(whole_file(job));
    test::RecordingSink sink;
    auto errors = write_tracks(jobs, flac_settings(), nullptr, sink, 4096);
    ASSERT_TRUE(errors.empty()) << errors.front().second.message();
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(file_bytes(jobs[i].temp_path), want[i]);
    // Workers report as they take their work, so the order between them is free.
    std::vector<Progress> reports = sink.reports();
    // std::get throws for another kind of report, and the comparison below needs exactly three, so
    // a report per piece would fail the test.
    std::sort(reports.begin(), reports.end(), [](const Progress& a, const Progress& b) {
        return std::get<Progress::Writing>(a.value).track <
               std::get<Progress::Writing>(b.value).track;
    });
    EXPECT_EQ(reports, (std::vector<Progress>{Progress::Writing{1, 3, "one.flac"},
                                              Progress::Writing{2, 3, "two.flac"},
                                              Progress::Writing{3, 3, "three.flac"}}));
}

}  // namespace
}  // namespace sondrel
