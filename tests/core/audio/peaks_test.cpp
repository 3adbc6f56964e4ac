#include "core/audio/peaks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/audio_bytes.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Mono 16-bit WAV whose frame i holds the sample i (a ramp), so every peak names its frame.
fs::path ramp_file(const test::TempDir& dir, std::uint32_t frames) {
    const fs::path path = dir / "ramp.wav";
    test::Bytes samples;
    for (std::uint32_t i = 0; i < frames; ++i) samples.le16(static_cast<std::uint16_t>(i));
    test::wav_file({.channels = 1}, samples).write_to(path);
    return path;
}

PeakPair frame_pair(std::uint64_t first, std::uint64_t last) {
    return {static_cast<float>(first) / 32768.0F, static_cast<float>(last) / 32768.0F};
}

fs::path noise_file(const test::TempDir& dir, const std::string& rate, const std::string& length) {
    const fs::path path = dir / ("noise" + rate + ".wav");
    test::run_ok({"sox",         "-D",    "-R",   "-r",         rate,  "-c", "1",  "-b",
                  "16",          "-n",    "-r",   rate,         "-c",  "1",  "-b", "16",
                  path.string(), "synth", length, "whitenoise", "vol", "0.8"});
    return path;
}

TEST(PeaksOfRange, ColumnsCoverTheirFrames) {
    test::TempDir dir;
    const fs::path path = ramp_file(dir, 200);
    struct Case {
        std::uint64_t from, to;
        std::size_t columns;
    };
    for (Case c : {Case{0, 100, 100}, {50, 60, 100}, {180, 250, 70}, {0, 200, 3}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " in " << c.columns);
        auto peaks = peaks_of_range(path, c.from, c.to, c.columns);
        ASSERT_TRUE(peaks);
        ASSERT_EQ(peaks->size(), c.columns);
        const std::uint64_t range = c.to - c.from;
        for (std::size_t i = 0; i < c.columns; ++i) {
            const std::uint64_t a = c.from + i * range / c.columns;
            const std::uint64_t b =
                std::max(c.from + (i * range + range + c.columns - 1) / c.columns, a + 1);
            const PeakPair expected =
                a >= 200 ? PeakPair{} : frame_pair(a, std::min<std::uint64_t>(b, 200) - 1);
            EXPECT_EQ((*peaks)[i], expected) << "column " << i;
        }
    }
    // 100 frames in 100 columns: one frame each; 10 frames in 100: neighbours share a frame.
    EXPECT_EQ((*peaks_of_range(path, 0, 100, 100))[37], frame_pair(37, 37));
    EXPECT_EQ((*peaks_of_range(path, 50, 60, 100))[99], frame_pair(59, 59));
    EXPECT_EQ((*peaks_of_range(path, 180, 250, 70))[19], frame_pair(199, 199));
    EXPECT_EQ((*peaks_of_range(path, 180, 250, 70))[20], PeakPair{});

    auto missing = peaks_of_range(dir / "gone.wav", 0, 10, 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AudioError::Kind::Read);
}

TEST(BucketPeaks, SkipsNaNAndBlanksColumnsOfNothingElse) {
    // Stereo: column 0 is all NaN, column 1 mixes NaN with real samples, column 2 is short.
    const std::vector<float> samples = {kNaN, kNaN, kNaN,   kNaN, 0.5F,
                                        kNaN, kNaN, -0.25F, 1.0F, 2.0F};
    const auto peaks = bucket_peaks(samples, 2, 5, 6, 3);
    EXPECT_EQ(peaks, (std::vector<PeakPair>{{0.0F, 0.0F}, {-0.25F, 0.5F}, {1.0F, 2.0F}}));
    // Fewer samples than frames claimed reads blank rather than past the end.
    EXPECT_EQ(bucket_peaks(std::vector<float>{0.5F}, 1, 4, 4, 2), (std::vector<PeakPair>{{}, {}}));
}

TEST(RebucketPeaks, ColumnsTakeWholeBucketsUpToTheAudio) {
    const std::vector<PeakPair> cached = {{-1, 1}, {-2, 2}, {-3, 3}, {kNaN, kNaN}, {-9, 9}};
    // Buckets of 10 frames from frame 100; with three holding audio the fourth column is blank,
    // and a bucket of NaN alone is blank too.
    EXPECT_EQ(rebucket_peaks(cached, 100, 10, 3, 100, 140, 4),
              (std::vector<PeakPair>{{-1, 1}, {-2, 2}, {-3, 3}, {0, 0}}));
    EXPECT_EQ(rebucket_peaks(cached, 100, 10, 5, 130, 140, 1), (std::vector<PeakPair>{{0, 0}}));
    // Columns take every bucket they touch.
    EXPECT_EQ(rebucket_peaks(cached, 100, 10, 5, 105, 125, 2),
              (std::vector<PeakPair>{{-2, 2}, {-3, 3}}));
    // A column narrower than a bucket takes the whole bucket.
    EXPECT_EQ(rebucket_peaks(cached, 100, 10, 4, 112, 113, 1), (std::vector<PeakPair>{{-2, 2}}));
    // A column over several buckets combines them.
    EXPECT_EQ(rebucket_peaks(cached, 100, 10, 5, 100, 150, 1), (std::vector<PeakPair>{{-9, 9}}));
}

TEST(LevelColumns, HeightsRunFromMinusSixtyToTheTop) {
    const std::vector<float> silence(10, -120.0F);
    for (const PeakPair& p : level_columns(silence, 441, 0, 4410, 5, -20.0F)) {
        EXPECT_EQ(p, (PeakPair{-0.0F, 0.0F}));
        EXPECT_TRUE(std::signbit(p.min));
    }
    const std::vector<float> levels = {-60.0F, -40.0F, -20.0F, -30.0F};
    EXPECT_EQ(
        level_columns(levels, 441, 0, 4 * 441, 4, -20.0F),
        (std::vector<PeakPair>{{-0.0F, 0.0F}, {-0.5F, 0.5F}, {-1.0F, 1.0F}, {-0.75F, 0.75F}}));
    // More columns than windows: neighbours repeat a window's height.
    const auto wide = level_columns(levels, 441, 0, 2 * 441, 8, -20.0F);
    EXPECT_EQ(wide[0], wide[3]);
    EXPECT_EQ(wide[4], (PeakPair{-0.5F, 0.5F}));
    EXPECT_EQ(wide[7], wide[4]);
    // Past the levels, and NaN anywhere, read 0.
    EXPECT_EQ(level_columns(levels, 441, 10 * 441, 11 * 441, 1, -20.0F),
              (std::vector<PeakPair>{{-0.0F, 0.0F}}));
    EXPECT_EQ(level_columns(std::vector<float>{kNaN, -40.0F}, 441, 0, 882, 2, -20.0F),
              (std::vector<PeakPair>{{-0.0F, 0.0F}, {-0.5F, 0.5F}}));
    EXPECT_EQ(level_columns(levels, 441, 0, 441, 1, -60.0F),
              (std::vector<PeakPair>{{-0.0F, 0.0F}}));
    EXPECT_EQ(level_columns(levels, 441, 0, 882, 1, kNaN), (std::vector<PeakPair>{{-0.0F, 0.0F}}));
}

TEST(PeakCache, BucketsAreHalfMilliseconds) {
    test::TempDir dir;
    struct Case {
        const char* rate;
        std::uint64_t bucket;
    };
    for (Case c : {Case{"44100", 22}, {"48000", 24}, {"96000", 48}, {"192000", 96}}) {
        SCOPED_TRACE(c.rate);
        auto cache = PeakCache::open(noise_file(dir, c.rate, "100s"), 1000);
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->bucket_frames(), c.bucket);
        EXPECT_EQ(cache->frames(), 100u);
        EXPECT_FALSE(cache->peaks());
    }
    EXPECT_FALSE(PeakCache::open(dir / "gone.wav", 1000));
}

TEST(PeakCache, AnswersInsideTheCachedStretchWithoutTheFile) {
    test::TempDir dir;
    const fs::path path = noise_file(dir, "44100", "60");
    auto opened = PeakCache::open(path, 44100 * 30);
    ASSERT_TRUE(opened);
    PeakCache cache = std::move(*opened);

    // A request longer than the span is read exactly and leaves the cache alone.
    auto exact_long = cache.read(0, 31 * 44100, 100);
    ASSERT_TRUE(exact_long);
    EXPECT_EQ(*exact_long, *peaks_of_range(path, 0, 31 * 44100, 100));
    EXPECT_FALSE(cache.peaks());

    // 40 s to 50 s: the middle 1,984,500 less 661,500, down to a multiple of 22.
    auto first = cache.read(1'764'000, 2'205'000, 500);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.start(), 1'322'992u);
    ASSERT_TRUE(cache.peaks());
    EXPECT_EQ(cache.peaks()->size(), 60'138u);
    const std::uint64_t cached_end = 1'322'992u + 22u * 60'138u;
    EXPECT_EQ(cached_end, 2'646'028u);
    // Never narrower than the exact answer.
    const auto exact = *peaks_of_range(path, 1'764'000, 2'205'000, 500);
    for (std::size_t i = 0; i < exact.size(); ++i) {
        EXPECT_LE((*first)[i].min, exact[i].min);
        EXPECT_GE((*first)[i].max, exact[i].max);
    }
    const auto before = *cache.peaks();

    fs::remove(path);
    auto inside = cache.read(1'322'992, 1'322'992 + 44100 * 30, 64);
    ASSERT_TRUE(inside) << inside.error().message();
    EXPECT_EQ(inside->size(), 64u);
    // Buckets wholly past the end of the recording (frame 2,646,000) are blank.
    auto tail = cache.read(2'646'006, 2'646'028, 1);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, std::vector<PeakPair>{PeakPair{}});

    // A reversed range reads blank columns and leaves the cache as it was.
    auto reversed = cache.read(2'000'000, 1'999'000, 3);
    ASSERT_TRUE(reversed);
    EXPECT_EQ(*reversed, std::vector<PeakPair>(3));

    // One frame past the cached stretch must read the file again, which is gone; the failed
    // refill keeps the cached stretch.
    auto past = cache.read(2'000'000, cached_end + 1, 10);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind(), AudioError::Kind::Read);
    EXPECT_EQ(cache.start(), 1'322'992u);
    EXPECT_EQ(*cache.peaks(), before);
}

TEST(PeakCache, StartsAtZeroNearTheBeginning) {
    test::TempDir dir;
    auto cache = PeakCache::open(noise_file(dir, "44100", "20"), 44100 * 30);
    ASSERT_TRUE(cache);
    ASSERT_TRUE(cache->read(0, 44100 * 10, 100));
    EXPECT_EQ(cache->start(), 0u);
    // The file ends at frame 882,000, inside bucket 40,090: columns past that bucket are blank.
    auto last = cache->read(881'000, 882'000, 1);
    ASSERT_TRUE(last);
    EXPECT_NE((*last)[0], PeakPair{});
    auto past = cache->read(882'002, 900'000, 1);
    ASSERT_TRUE(past);
    EXPECT_EQ((*past)[0], PeakPair{});
}

}  // namespace
}  // namespace sondrel
