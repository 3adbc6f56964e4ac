#include "core/util/numeric.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

template <typename F>
std::string shortest_fixed(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of the largest double needs 309 digits plus sign and point.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    SONDREL_ASSERT(ec == std::errc{}, "float text fits its buffer");
    return std::string(buffer, end);
}

}  // namespace

std::string float_text(double value) { return shortest_fixed(value); }
std::string float_text(float value) { return shortest_fixed(value); }

float median_of(std::span<const float> values) {
    SONDREL_ASSERT(!values.empty(), "median of a non-empty list");
    std::vector<float> copy(values.begin(), values.end());
    auto middle = copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2);
    std::nth_element(copy.begin(), middle, copy.end(),
                     [](float a, float b) { return total_less(a, b); });
    return *middle;
}

}  // namespace sondrel
