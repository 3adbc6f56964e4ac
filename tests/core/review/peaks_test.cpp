/*
 * Tests the reader that make_peak_reader returns, which is called with a recording index, a
 * stretch of frames and a number of buckets, and gives the lowest and highest sample of each
 * bucket. The input is real WAV files made by the sox command line tool, so the tests need it
 * installed. One test checks values and the index limit, the other how a failed open is
 * remembered.
 */
#include "core/review/peaks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/review/review_fixture.hpp"
#include "core/util/assert.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {
namespace fs = std::filesystem;

// A one-second 440 Hz sine at half scale.
fs::path write_tone(const test::TempDir& dir, const char* name) {
    fs::path path = dir / name;
    // -D switches off dither, so no random noise is added to the samples.
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(),
                  "synth", "1", "sine", "440", "vol", "0.5"});
    return path;
}

TEST(ReviewPeaks, ReaderReadsExactPeaksOfEachRecording) {
    test::TempDir dir;
    std::vector<fs::path> files = {write_tone(dir, "a.wav"), write_tone(dir, "b.wav")};
    std::vector<ReviewRecording> recordings = {test::recording_of(44100),
                                               test::recording_of(44100)};
    PeakReader reader = make_peak_reader(files, recordings);
    for (std::size_t recording : {0u, 1u}) {
        auto peaks = reader(recording, 0, 44100, 10);
        ASSERT_TRUE(peaks);
        ASSERT_EQ(peaks->size(), 10u);
        // A bucket spans 4410 frames, or 44 full waves at 440 Hz, so it reaches both extremes of
        // the half-scale sine.
        EXPECT_NEAR((*peaks)[3].max, 0.5F, 0.01F);
        EXPECT_NEAR((*peaks)[3].min, -0.5F, 0.01F);
    }
    // Only as many sources as both lists hold.
    PeakReader short_reader = make_peak_reader(files, std::span(recordings).first(1));
    EXPECT_THROW(short_reader(1, 0, 100, 1), InternalAssertion);
}

TEST(ReviewPeaks, RecordingThatFailsToOpenStaysUnreadable) {
    test::TempDir dir;
    std::vector<fs::path> files = {write_tone(dir, "a.wav")};
    std::vector<ReviewRecording> recordings = {test::recording_of(44100)};
    PeakReader reader = make_peak_reader(files, recordings);
    // Moving the file after the reader is made shows that it is opened at the first read.
    fs::rename(files[0], dir / "aside.wav");
    EXPECT_FALSE(reader(0, 0, 44100, 10));
    fs::rename(dir / "aside.wav", files[0]);
    // The file is back, yet this reader does not try again.
    EXPECT_FALSE(reader(0, 0, 44100, 10));

    PeakReader fresh = make_peak_reader(files, recordings);
    EXPECT_TRUE(fresh(0, 0, 44100, 10));
}

}  // namespace
}  // namespace sondrel
