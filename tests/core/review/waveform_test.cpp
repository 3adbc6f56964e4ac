/*
 * Checks the columns a waveform is drawn from: bar heights, and flags that mark gaps and the parts
 * outside a side. Heights come from exact peak pairs when these are given and from the recording's
 * envelope otherwise, both on a decibel scale. The flags are first checked on a small hand-worked
 * grid, then against a slow scan of every gap on random input.
 */
#include "core/review/waveform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/review/review_fixture.hpp"

namespace sondrel {
namespace waveform_test {
using test::kRate;
using test::recording_of;

TEST(ReviewWaveform, ExactPeaksScaleAgainstRecordingPeak) {
    ReviewRecording recording = recording_of(kRate * 10);
    // The heights fit a scale that runs from -60 dB at 0 to the recording's peak at 1. With a peak
    // of 1.0, a sample of 0.5 is -6.02 dB and gives 53.98 / 60 = 0.8997. The -2.0 is cut off at
    // the full height, while 0.001 lies at the -60 dB floor and 0.0005 below it, so both give 0.
    std::vector<PeakPair> peaks = {
        {-0.5F, 0.5F}, {-2.0F, 1.0F}, {-0.001F, 0.0005F}, {0.25F, 0.5F}, {0.0F, 0.0F}};
    std::vector<WaveColumn> columns = waveform_columns(recording, 0, 100, 3, peaks);
    ASSERT_EQ(columns.size(), peaks.size());  // one column per pair, whatever was asked
    EXPECT_NEAR(columns[0].top, 0.8997F, 1e-4);
    EXPECT_NEAR(columns[0].bottom, -0.8997F, 1e-4);
    EXPECT_EQ(columns[1].bottom, -1.0F);
    EXPECT_EQ(columns[1].top, 1.0F);
    EXPECT_EQ(columns[2].bottom, 0.0F);
    EXPECT_EQ(columns[2].top, 0.0F);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(columns[3].bottom));  // no negative sample: no bar below
    EXPECT_EQ(columns[3].bottom, 0.0F);

    // A louder recording peak lowers every bar: 0.5 against a peak of 0.5 reaches the top.
    recording.envelope.peak = 0.5;
    EXPECT_FLOAT_EQ(waveform_columns(recording, 0, 100, 1, peaks)[0].top, 1.0F);

    // A peak of zero has no level in decibels; every bar must then be flat, even for pairs that
    // hold sound.
    recording.envelope.peak = 0.0;
    for (const WaveColumn& column : waveform_columns(recording, 0, 100, 1, peaks)) {
        EXPECT_EQ(column.top, 0.0F);
        EXPECT_EQ(column.bottom, 0.0F);
        EXPECT_TRUE(std::signbit(column.bottom));
    }
}

TEST(ReviewWaveform, EnvelopeColumnsReachFullHeightAtLoudestWindow) {
    ReviewRecording recording = recording_of(kRate);  // 100 windows of -20 dB
    recording.envelope.levels[10] = -6.0F;
    // Window 50 lies past the 40 windows asked for, so its level must not show in the columns.
    recording.envelope.levels[50] = -80.0F;
    // Eight columns over the first 40 windows, then two beyond the envelope.
    std::vector<WaveColumn> columns = waveform_columns(recording, 0, 441 * 40, 8, std::nullopt);
    ASSERT_EQ(columns.size(), 8u);
    EXPECT_FLOAT_EQ(columns[2].top, 1.0F);  // windows 10 to 14
    EXPECT_FLOAT_EQ(columns[2].bottom, -1.0F);
    // Column 0 covers windows 0 to 4 at -20 dB. Against a loudest window of -6 dB and a floor of
    // -60 dB its height is (60 - 20) / (60 - 6).
    EXPECT_FLOAT_EQ(columns[0].top, 40.0F / 54.0F);

    std::vector<WaveColumn> beyond =
        waveform_columns(recording, kRate * 2, kRate * 3, 2, std::nullopt);
    ASSERT_EQ(beyond.size(), 2u);
    EXPECT_EQ(beyond[0].top, 0.0F);
    EXPECT_TRUE(waveform_columns(recording, 0, kRate, 0, std::nullopt).empty());
}

TEST(ReviewWaveform, FlagsGapsAndOutsideOfSide) {
    // Bit 1 marks a column whose middle is in a gap, bit 2 one that lies wholly outside the side,
    // so 3 is both. The middles are 0.25, 0.75, 1.25 and 1.75 s, and a gap holds its start but not
    // its end.
    struct Row {
        const char* what;
        std::vector<Gap> gaps;
        std::vector<std::uint8_t> flags;
    };
    // Columns [0, 0.5 s), [0.5 s, 1 s), [1 s, 1.5 s), [1.5 s, 2 s); the side is [0.5 s, 1.5 s).
    std::vector<Row> rows = {
        {"no gaps", {}, {2, 0, 0, 2}},
        {"middle at a gap's end", {{0.1, 0.25, 10.0F}}, {2, 0, 0, 2}},
        {"middle at a gap's start", {{0.25, 0.3, 10.0F}}, {3, 0, 0, 2}},
        {"gap over several", {{0.7, 1.8, 10.0F}}, {2, 1, 1, 3}},
        {"one gap per column", {{0.2, 0.3}, {0.7, 0.8}, {1.2, 1.3}, {1.7, 1.8}}, {3, 1, 1, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReviewRecording recording = recording_of(kRate * 2, row.gaps);
        SideState side{"A", 0, kRate / 2, kRate * 3 / 2, {}, 1, false, false};
        EXPECT_EQ(waveform_flags(recording, side, 0, kRate * 2, 4), row.flags);
    }
    ReviewRecording recording = recording_of(kRate * 2);
    SideState side{"A", 0, 0, kRate, {}, 1, false, false};
    EXPECT_TRUE(waveform_flags(recording, side, 0, kRate, 0).empty());
}

// The flags walk the gaps with one pointer; a scan of every gap per column must agree.
TEST(ReviewWaveform, FlagsAgreeWithScanOfEveryGap) {
    // The fixed seed gives the same gaps on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        std::vector<Gap> gaps;
        double t = 0.0;
        while (t < 600.0) {
            // A step of at least 0.01 s before each gap keeps the gaps sorted and apart, which a
            // single pointer walk relies on.
            t += std::uniform_real_distribution<double>(0.01, 20.0)(random);
            double length = std::uniform_real_distribution<double>(0.0, 5.0)(random);
            gaps.push_back(Gap{t, t + length, 10.0F});
            t += length;
        }
        ReviewRecording recording = recording_of(kRate * 600, gaps);
        std::uint64_t from = std::uniform_int_distribution<std::uint64_t>(0, kRate * 300)(random);
        // The range may be empty or have fewer frames than columns; several columns then share a
        // start or have no width, and each still needs its flag.
        std::uint64_t to =
            from + std::uniform_int_distribution<std::uint64_t>(0, kRate * 300)(random);
        std::size_t columns = std::uniform_int_distribution<std::size_t>(1, 3000)(random);
        SideState side{"A", 0, kRate * 100, kRate * 400, {}, 1, false, false};
        std::vector<std::uint8_t> flags = waveform_flags(recording, side, from, to, columns);
        ASSERT_EQ(flags.size(), columns);
        for (std::size_t k = 0; k < columns; ++k) {
            // Multiplying before dividing makes each column end where the next begins. The product
            // can reach 13,230,000 * 3000, beyond 32 bits, so it is done in 64.
            std::uint64_t c0 = from + (to - from) * k / columns;
            std::uint64_t c1 = from + (to - from) * (k + 1) / columns;
            double middle = (static_cast<double>(c0) + static_cast<double>(c1)) / 2.0 / kRate;
            bool in_gap = false;
            for (const Gap& gap : gaps)
                in_gap = in_gap || (gap.start <= middle && middle < gap.end);
            // A column that overlaps the side by even one frame counts as inside.
            bool outside = c1 <= side.start || c0 >= side.end;
            ASSERT_EQ(flags[k], (in_gap ? 1 : 0) | (outside ? 2 : 0)) << k;
        }
    }
}

}  // namespace waveform_test
}  // namespace sondrel
