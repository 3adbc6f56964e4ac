/*
 * Turns a cutoff and a sample rate into the coefficients that HighPassFilter runs on.
 */
#include "core/audio/high_pass.hpp"

#include <cmath>
#include <numbers>

namespace sondrel {

HighPassCoefficients butterworth_high_pass(double cutoff_hz, double sample_rate) {
    const double w = 2.0 * std::numbers::pi * cutoff_hz / sample_rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    HighPassCoefficients filter;
    // Dividing by a0 here spares the filter a division per sample; b0 + b1 + b2 = 0 removes a
    // constant offset.
    filter.b0 = (1.0 + c) / 2.0 / a0;
    filter.b1 = -(1.0 + c) / a0;
    filter.b2 = filter.b0;
    filter.a1 = -2.0 * c / a0;
    filter.a2 = (1.0 - alpha) / a0;
    return filter;
}

}  // namespace sondrel
