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

    bool operator==(const HighPassCoefficients&) const = default;
};

HighPassCoefficients butterworth_high_pass(double cutoff_hz, double sample_rate);

// The filter run sample by sample in direct form I, from silence.
struct HighPassFilter {
    HighPassCoefficients c;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    // The term of the last output is added last: the one step each output waits for.
    double operator()(double x) {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2 - c.a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    bool operator==(const HighPassFilter&) const = default;
};

}  // namespace sondrel
