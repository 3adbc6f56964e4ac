#pragma once
// Number helpers every subsystem shares: 128-bit integers, rounding, saturating conversions and
// arithmetic, ASCII digits, the shortest text of a float, and the total order and median of levels.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sondrel {

// For products of frame counts that overflow 64 bits on their way to a quotient.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

// a + b, or the largest value when that overflows.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// a - b, or 0 when b is larger.
constexpr std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// a moved by a signed delta, held within 0 and the largest value.
constexpr std::uint64_t saturating_offset(std::uint64_t a, std::int64_t delta) {
    if (delta >= 0) return saturating_add(a, static_cast<std::uint64_t>(delta));
    return saturating_sub(a, static_cast<std::uint64_t>(-(delta + 1)) + 1);
}

// A text of ASCII digits only (no sign, no blanks) as a number; none when empty or too large.
std::optional<std::uint64_t> parse_digits(std::string_view text);

// Nearest whole number, halves away from zero (std::round semantics, spelled out for readers).
inline double round_half_away(double value) {
    return std::round(value);
}

// Converts a float to an integer type, clamping to the type's range. NaN gives 0. A plain cast of
// NaN or of an out-of-range value is undefined behaviour, so every such conversion goes through
// here.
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
// fractional part for whole values: "10", "0.3", "44100.5". NaN and infinities give "NaN", "inf",
// "-inf".
std::string float_text(double value);
std::string float_text(float value);

// Maps the bit pattern to a signed integer whose ordinary order is the total order.
inline std::int32_t total_order_key(float value) {
    auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
// The mapping flips the magnitude bits of negative values only, so it is its own inverse.
inline std::int32_t total_order_key_inverse(std::int32_t key) {
    return total_order_key(std::bit_cast<float>(key));
}
inline std::int64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < inf < +NaN. Inline because sorts of
// whole envelopes call it millions of times.
inline bool total_less(float a, float b) {
    return total_order_key(a) < total_order_key(b);
}
inline bool total_less(double a, double b) {
    return total_order_key(a) < total_order_key(b);
}

// Sorts ascending in the total order. Whole envelopes hold hundreds of thousands of levels, so this
// is a radix sort on the order keys; the result equals std::sort with total_less.
void sort_total(std::span<float> values);

// The element at index floor(n / 2) of the values sorted in the total order (upper middle for even
// n). The values must not be empty.
float median_of(std::span<const float> values);

}  // namespace sondrel
