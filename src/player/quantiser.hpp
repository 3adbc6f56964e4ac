#pragma once
// Float samples to 16- or 24-bit integers: scaled, optionally with triangular dither of ±1 least
// significant bit, rounded half away from zero and clamped.

#include <cstdint>
#include <span>

namespace sondrel {

// xorshift64*: one per recording, so the same input always gives the same file.
class DitherGenerator {
public:
    static constexpr std::uint64_t kSeed = 0x9e3779b97f4a7c15ULL;

    // The next 24-bit output.
    std::uint32_t next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<std::uint32_t>((m_state * 0x2545f4914f6cdd1dULL) >> 40);
    }

private:
    std::uint64_t m_state = kSeed;
};

enum class Dither { Off, On };

class Quantiser {
public:
    Quantiser(std::uint16_t bits, Dither dither);

    // Converts `in` into `out` (same length). NaN becomes 0.
    void convert(std::span<const float> in, std::span<std::int32_t> out);

private:
    double m_scale;
    double m_low;
    double m_high;
    Dither m_dither;
    DitherGenerator m_generator;
};

}  // namespace sondrel
