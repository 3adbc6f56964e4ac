#pragma once

namespace sondrel {

// The coefficients of a second-order Butterworth high-pass (Q = 1 / sqrt 2), for a filter run as
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 over the last two inputs and outputs.
struct HighPassCoefficients {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

HighPassCoefficients butterworth_high_pass(double cutoff_hz, double sample_rate);

}  // namespace sondrel
