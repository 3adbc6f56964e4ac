#pragma once
// The size the window "main" takes on its monitor before it is first shown.

#include <cstdint>

namespace sondrel {

struct WindowSize {
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;

    bool operator==(const WindowSize&) const = default;
};

// min(1280 × scale, 0.95 × work width) by min(800 × scale, 0.95 × work height − 48 × scale), each
// at least 1 and rounded half away from zero; the work area is in physical pixels. A NaN operand
// of min or max gives way to the other one.
WindowSize fit_window_size(double scale, double work_width, double work_height);

}  // namespace sondrel
