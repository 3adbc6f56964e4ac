/*
 * Checks a clock built from a sample rate and a length in frames: seconds to frames and back, and
 * moves by milliseconds. Both tables mix ordinary values with extremes, since results must stay
 * between 0 and the length.
 */
#include "core/analysis/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace sondrel {
namespace {

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinMs = std::numeric_limits<std::int64_t>::min();

TEST(FrameClock, ConvertsBothWaysWithinTheRecording) {
    const FrameClock clock(44100, 441000);
    struct Case {
        double secs;
        std::uint64_t frame;
    };
    // Half a frame rounds up to 1 and 0.49 down to 0; negative times give 0, times past 10 s the
    // length.
    for (const Case& c :
         {Case{0.0, 0}, Case{1.0, 44100}, Case{0.5 / 44100, 1}, Case{0.49 / 44100, 0},
          Case{-3.0, 0}, Case{10.0, 441000}, Case{11.0, 441000}, Case{1e300, 441000}}) {
        SCOPED_TRACE(c.secs);
        EXPECT_EQ(clock.frame_at(c.secs), c.frame);
    }
    EXPECT_DOUBLE_EQ(clock.secs_at(66150), 1.5);
    EXPECT_EQ(clock.shown_secs(44101), 1.0);
    // Frame 1345100 lies past the length of 441000, so shown_secs does not clamp.
    EXPECT_EQ(clock.shown_secs(1345100), 30.501);  // 30.5011… shows as 30.501
}

TEST(FrameClock, OffsetsByMillisecondsTruncatedAndHeldWithinTheLength) {
    const FrameClock clock(44100, 441000);
    struct Case {
        std::uint64_t frame;
        std::int64_t ms;
        std::uint64_t moved;
    };
    // 1 ms is 44.1 frames, cut toward zero both ways: 1044 and 956, where flooring would give 955.
    for (const Case& c : {Case{1000, 10, 1441}, Case{1000, -10, 559}, Case{1000, 1, 1044},
                          Case{1000, -1, 956}, Case{100, -10, 0}, Case{440000, 1000, 441000},
                          Case{5, kMinMs, 0}, Case{5, kMaxMs, 441000}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(clock.offset(c.frame, c.ms), c.moved);
    }
    // Multiplying by 44.1 would overflow, so the count saturates.
    EXPECT_EQ(clock.frames_in_ms(kMaxMs), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(clock.frames_in_ms(-1), -44);
}

}  // namespace
}  // namespace sondrel
