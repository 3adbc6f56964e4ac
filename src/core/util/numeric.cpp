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

std::string float_text(double value) {
    return shortest_fixed(value);
}
std::string float_text(float value) {
    return shortest_fixed(value);
}

void sort_total(std::span<float> values) {
    // Below a few thousand values the comparison sort wins over four counting passes.
    if (values.size() < 4096) {
        std::sort(values.begin(), values.end(), [](float a, float b) { return total_less(a, b); });
        return;
    }
    // Unsigned keys whose ordinary order is the total order: flip the sign bit of the signed key.
    std::vector<std::uint32_t> keys(values.size());
    std::vector<std::uint32_t> scratch(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        keys[i] = static_cast<std::uint32_t>(total_order_key(values[i])) ^ 0x80000000u;
    for (int shift = 0; shift < 32; shift += 8) {
        std::size_t counts[257] = {};
        for (std::uint32_t key : keys) ++counts[((key >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
        for (std::uint32_t key : keys) scratch[counts[(key >> shift) & 0xFF]++] = key;
        keys.swap(scratch);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto key = static_cast<std::int32_t>(keys[i] ^ 0x80000000u);
        // Undo the key mapping: negative keys had their magnitude bits flipped.
        const auto bits =
            key ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 31) >> 1);
        values[i] = std::bit_cast<float>(bits);
    }
}

float median_of(std::span<const float> values) {
    SONDREL_ASSERT(!values.empty(), "median of a non-empty list");
    // Selecting on the integer keys keeps the comparisons branch-light; the key maps back exactly.
    std::vector<std::int32_t> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) keys[i] = total_order_key(values[i]);
    auto middle = keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2);
    std::nth_element(keys.begin(), middle, keys.end());
    return std::bit_cast<float>(total_order_key_inverse(*middle));
}

std::optional<std::uint64_t> parse_digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace sondrel
