/*
 * Checks how a stretch of a recording is turned into waveform columns. One group of tests compares
 * the mark bits that live_waveform_marks gives each column for gaps, the side's range and the
 * recorded end; the other compares the bar heights that live_waveform_columns derives from an
 * envelope of levels. Both functions take a frame range and a column count, so the inputs are
 * chosen to make column edges and middles fall on round numbers that can be worked out by hand.
 */
#include "core/analysis/live_waveform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sondrel {
namespace live_waveform_test {

// These have to stay constant expressions: kGap | kNoBar promotes to int, and a braced list of
// std::uint8_t accepts that only for a constant that fits.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kGap = kLiveMarkGap;
constexpr std::uint8_t kOut = kLiveMarkOutside;
constexpr std::uint8_t kNoBar = kLiveMarkNoBar;

Gap gap_between(double start, double end) {
    return Gap{.start = start, .end = end, .depth = 30.0f};
}

// At 10 frames a second, ten columns over [0, 100) are one second each, their middles at i + 0.5 s.
constexpr std::uint32_t kRate = 10;
// Starts at frame 0 with no end, so no column gets the outside bit and a test sees the other bits
// alone.
const LiveSideFrames kWholeSide{.start_frame = 0, .end_frame = std::nullopt};

// A gap includes its start and excludes its end: middle 2.5 is marked, middle 4.5 is not. The
// second gap, 7.6 to 8.4, lies between the middles 7.5 and 8.5 and so marks nothing.
TEST(LiveWaveformMarks, GapBitFollowsTheColumnMiddle) {
    // Starts exactly at column 2's middle, ends exactly at column 4's middle.
    const std::vector<Gap> gaps{gap_between(2.5, 4.5), gap_between(7.6, 8.4)};
    const auto marks = live_waveform_marks(gaps, kRate, 100, kWholeSide, 0, 100, 10);
    EXPECT_EQ(marks, (std::vector<std::uint8_t>{kNone, kNone, kGap, kGap, kNone, kNone, kNone,
                                                kNone, kNone, kNone}));
}

TEST(LiveWaveformMarks, OutsideBitFollowsTheSideRange) {
    struct Case {
        const char* name;
        LiveSideFrames side;
        std::vector<std::uint8_t> marks;
    };
    // Expected marks follow column middles here too. With a side of frames 25 to 61, column 2 has
    // its middle at 25 and is inside, while column 6 has its middle at 65 and is outside although
    // it starts at 60. A missing start outweighs an end that is set.
    const std::vector<Case> cases{
        {"no start marks everything",
         {std::nullopt, std::uint64_t{50}},
         std::vector<std::uint8_t>(10, kOut)},
        {"no end marks only what precedes the start",
         {std::uint64_t{30}, std::nullopt},
         {kOut, kOut, kOut, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
        {"start and end inside columns",
         {std::uint64_t{25}, std::uint64_t{61}},
         {kOut, kOut, kNone, kNone, kNone, kNone, kNone, kOut, kOut, kOut}},
        {"end on a column boundary",
         {std::uint64_t{30}, std::uint64_t{60}},
         {kOut, kOut, kOut, kNone, kNone, kNone, kOut, kOut, kOut, kOut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(live_waveform_marks({}, kRate, 100, c.side, 0, 100, 10), c.marks);
    }
}

// The bits are independent and add up. Column 8 carries all three: its middle, 8.5 s, is in the
// gap, that middle's frame 85 is past the side's end at 80, and its first frame 80 is past the
// recorded 61.
TEST(LiveWaveformMarks, ColumnsPastTheRecordingKeepTheirOtherBits) {
    const std::vector<Gap> gaps{gap_between(6.0, 9.0)};
    const LiveSideFrames side{.start_frame = 20, .end_frame = 80};
    // Recorded up to frame 61: column 6 starts before it, columns 7 on start after it.
    const auto marks = live_waveform_marks(gaps, kRate, 61, side, 0, 100, 10);
    EXPECT_EQ(marks,
              (std::vector<std::uint8_t>{kOut, kOut, kNone, kNone, kNone, kNone, kGap,
                                         kGap | kNoBar, kGap | kNoBar | kOut, kNoBar | kOut}));
}

TEST(LiveWaveformMarks, SplitsUnevenRangesByTruncation) {
    // [1000, 1010) in 3 columns: [1000, 1003), [1003, 1006), [1006, 1010). Only the last starts at
    // the recorded end (1006), and only it lies in the side that starts there.
    const LiveSideFrames side{.start_frame = 1006, .end_frame = std::nullopt};
    EXPECT_EQ(live_waveform_marks({}, kRate, 1006, side, 1000, 1010, 3),
              (std::vector<std::uint8_t>{kOut, kOut, kNoBar}));
    // Zero columns is valid input and gives an empty result.
    EXPECT_TRUE(live_waveform_marks({}, kRate, 1006, side, 1000, 1010, 0).empty());
}

Envelope envelope_of(std::vector<float> levels) {
    const double hop_secs = 0.01;
    // Taken before the levels are moved into the Envelope, since the vector's size can't be relied
    // on afterwards.
    const double duration_secs = static_cast<double>(levels.size()) * hop_secs;
    return Envelope{.levels = std::move(levels),
                    .hop_secs = hop_secs,
                    .peak = 1.0,
                    .duration_secs = duration_secs,
                    .window_peaks = {},
                    .band_levels = {}};
}

TEST(LiveWaveformColumns, LoudestWindowReachesFullHeight) {
    // At 1000 Hz a window is 10 frames: one column per window.
    const Envelope envelope = envelope_of({-10.0f, -35.0f, -60.0f, -120.0f});
    const auto columns = live_waveform_columns(envelope, 1000, 0, 40, 4);
    ASSERT_EQ(columns.size(), 4u);
    // Heights run linearly from -60 up to the loudest level, here -10: -35 gives (-35 + 60) / 50 =
    // 0.5. Anything below -60 is held at 0.
    const std::vector<float> heights{1.0f, 0.5f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(columns[i].max, heights[i]);
        EXPECT_FLOAT_EQ(columns[i].min, -heights[i]);
    }
}

// The scale spans a single step here: (-59 + 60) / 1 = 1 for the first window, 0 for the second,
// and -80 is held at 0 instead of going negative.
TEST(LiveWaveformColumns, QuietRecordingScalesAgainstMinus59) {
    const Envelope envelope = envelope_of({-59.0f, -60.0f, -80.0f});
    const auto columns = live_waveform_columns(envelope, 1000, 0, 30, 3);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_FLOAT_EQ(columns[0].max, 1.0f);
    EXPECT_FLOAT_EQ(columns[1].max, 0.0f);
    EXPECT_FLOAT_EQ(columns[2].max, 0.0f);
    // An envelope without levels still yields the number of columns asked for.
    EXPECT_EQ(live_waveform_columns(envelope_of({}), 1000, 0, 30, 3).size(), 3u);
}

}  // namespace live_waveform_test
}  // namespace sondrel
