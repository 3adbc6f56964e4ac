/*
 * Checks the rounding of reported gain and the frame count between two positions, which stops at
 * zero instead of wrapping.
 */
#include "core/export/export_types.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

TEST(ExportTypes, RoundsReportedGainToHundredths) {
    EXPECT_EQ(report_gain_db(3.14159), 3.14);
    EXPECT_EQ(report_gain_db(-0.125), -0.13);  // halves away from zero
    // A gain that rounds to zero is reported as no gain at all, whatever its sign.
    EXPECT_EQ(report_gain_db(0.004), std::nullopt);
    EXPECT_EQ(report_gain_db(-0.004), std::nullopt);
    EXPECT_EQ(report_gain_db(0.005), 0.01);
}

TEST(ExportTypes, CountsFramesOnlyForwards) {
    EXPECT_EQ(frames_between(10, 25), 15u);
    EXPECT_EQ(frames_between(25, 25), 0u);
    EXPECT_EQ(frames_between(30, 25), 0u);
}

}  // namespace
}  // namespace sondrel
