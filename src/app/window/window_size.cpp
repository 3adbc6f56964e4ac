/*
 * Fits the preferred window size to the monitor's work area, then turns the result into whole
 * pixels.
 */
#include "app/window/window_size.hpp"

#include <cmath>
#include <limits>

namespace sondrel {
namespace {

constexpr double kPreferredWidth = 1280;
constexpr double kPreferredHeight = 800;
constexpr double kWorkAreaShare = 0.95;
constexpr double kKeptFreeHeight = 48;

// fmin and fmax already let a NaN operand give way to the other one.
std::uint32_t to_pixels(double value) {
    double rounded = std::round(value);
    // Written as a negated test so that NaN also ends up as 0.
    if (!(rounded >= 0)) return 0;
    // Converting a double beyond the target's range is undefined, so large values stop at the
    // maximum first.
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace

WindowSize fit_window_size(double scale, double work_width, double work_height) {
    double width = std::fmax(std::fmin(kPreferredWidth * scale, kWorkAreaShare * work_width), 1);
    // At scale 1.5 and a work height of 1040 this is min(1200, 988 - 72) = 916. A very low work
    // area can make the difference negative, which the outer fmax raises to 1.
    double height = std::fmax(
        std::fmin(kPreferredHeight * scale, kWorkAreaShare * work_height - kKeptFreeHeight * scale),
        1);
    return {to_pixels(width), to_pixels(height)};
}

}  // namespace sondrel
