/*
 * Checks the first window size against a table of monitor scales and work areas, then at the top
 * of the 32-bit range.
 */
#include "app/window/window_size.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sondrel {
namespace {

TEST(WindowSize, FitsTheMonitorsWorkArea) {
    struct Row {
        const char* name;
        double scale, work_width, work_height;
        WindowSize expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sizes fit 1280x800 times the scale, capped at 95% of the width and at 95% of the height
    // less 48 times the scale. For 1920x1080 at scale 2 that gives 1824 and 1026 - 96 = 930; a
    // height of 40 gives 38 - 48, below zero, hence one pixel.
    const Row rows[] = {
        {"full HD, room to spare", 1, 1920, 1040, {1280, 800}},
        {"whole 1920x1080 screen", 1, 1920, 1080, {1280, 800}},
        {"scale 1.5 on 2560x1400", 1.5, 2560, 1400, {1920, 1200}},
        {"1024x700 rounds 972.8 and 617", 1, 1024, 700, {973, 617}},
        {"1024x768", 1, 1024, 768, {973, 682}},
        {"scale 2 on 1920x1080", 2, 1920, 1080, {1824, 930}},
        {"scale 2 on 3840x2160", 2, 3840, 2160, {2560, 1600}},
        {"too low a work area keeps one pixel", 1, 1920, 40, {1280, 1}},
        {"an empty work area", 1, 0, 0, {1, 1}},
        {"a NaN work area leaves the preferred size", 1, nan, nan, {1280, 800}},
        {"halves round away from zero", 1, 1010, 2000, {960, 800}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fit_window_size(row.scale, row.work_width, row.work_height), row.expected);
    }
}

TEST(WindowSize, ClampsToThirtyTwoBits) {
    // Both the scaled size and the caps, about 9.5e11 by 4.7e11, exceed 4294967295, so neither
    // side can fit unclamped.
    EXPECT_EQ(fit_window_size(1e10, 1e12, 1e12),
              (WindowSize{std::numeric_limits<std::uint32_t>::max(),
                          std::numeric_limits<std::uint32_t>::max()}));
}

}  // namespace
}  // namespace sondrel
