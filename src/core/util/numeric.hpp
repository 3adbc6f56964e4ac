#pragma once
// Number helpers every subsystem shares: rounding, saturating conversions, the shortest text of a
// float, and the total order and median of levels.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace sondrel {

// Nearest whole number, halves away from zero (std::round semantics, spelled out for readers).
inline double round_half_away(double value) { return std::round(value); }

// Converts a float to an integer type, clamping to the type's range. NaN gives 0. A plain cast of NaN
// or of an out-of-range value is undefined behaviour, so every such conversion goes through here.
template <std::integral T>
constexpr T saturate_cast(double value) {
    if (std::isnan(value)) return T{0};
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    // 2^bits as a double is exact; anything at or above it clamps to max.
    constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (value <= lo) return std::numeric_limits<T>::min();
    if (value >= hi_exclusive) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Round half away from zero, then saturate.
template <std::integral T>
constexpr T round_to(double value) {
    return saturate_cast<T>(std::round(value));
}

// Shortest decimal text that reads back as the same value, never with an exponent, without a
// fractional part for whole values: "10", "0.3", "44100.5". NaN and infinities give "NaN", "inf", "-inf".
std::string float_text(double value);
std::string float_text(float value);

// Maps the bit pattern to a signed integer whose ordinary order is the total order.
inline std::int32_t total_order_key(float value) {
    auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
inline std::int64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < inf < +NaN. Inline because sorts of
// whole envelopes call it millions of times.
inline bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }
inline bool total_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

// The element at index floor(n / 2) of the values sorted in the total order (upper middle for even
// n). The values must not be empty.
float median_of(std::span<const float> values);

}  // namespace sondrel
