/*
 * Scales floats to the integer range of the bit depth, with dither from a generator whose state
 * carries over between calls, then rounds and clamps.
 */
#include "player/quantiser.hpp"

#include <cmath>

namespace sondrel {

// 16 bits give a scale of 32768 and limits of -32768 and 32767, so an input of 1.0 clamps to
// 32767.
Quantiser::Quantiser(std::uint16_t bits, Dither dither)
    : m_scale(std::ldexp(1.0, bits - 1)),
      m_low(-m_scale),
      m_high(m_scale - 1.0),
      m_dither(dither) {}

void Quantiser::convert(std::span<const float> in, std::span<std::int32_t> out) {
    constexpr double kNoiseScale = 1.0 / 16777216.0;
    auto finish = [&](double y) -> std::int32_t {
        double rounded = std::round(y);
        // The negated comparison also holds for NaN.
        if (!(rounded >= m_low)) rounded = std::isnan(rounded) ? 0.0 : m_low;
        if (rounded > m_high) rounded = m_high;
        return static_cast<std::int32_t>(rounded);
    };
    if (m_dither == Dither::On) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            double u1 = m_generator.next();
            double u2 = m_generator.next();
            out[i] = finish(static_cast<double>(in[i]) * m_scale + (u1 - u2) * kNoiseScale);
        }
    } else {
        for (std::size_t i = 0; i < in.size(); ++i) {
            out[i] = finish(static_cast<double>(in[i]) * m_scale);
        }
    }
}

}  // namespace sondrel
