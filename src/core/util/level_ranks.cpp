#include "core/util/level_ranks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// From this many values on, a selection first counts the values by their top key bits.
constexpr std::size_t kRadixFrom = 8192;
constexpr unsigned kBucketBits = 16;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

// The top bits of a key, as an index that keeps the keys' order.
std::size_t bucket_of(std::int32_t key) {
    return (static_cast<std::uint32_t>(key) ^ 0x80000000U) >> (32 - kBucketBits);
}

// Whether the element at `rank` in the total order has a key in [lo, hi): at most `rank` keys lie
// below lo and more than `rank` below hi. +inf's key lies well below the largest, so one past it
// still fits.
bool rank_in_keys(std::span<const float> values, std::size_t rank, std::int32_t lo,
                  std::int32_t hi) {
    if (lo >= hi) return false;
    std::size_t below_lo = 0;
    std::size_t below_hi = 0;
    for (const float value : values) {
        const std::int32_t key = total_order_key(value);
        below_lo += key < lo ? 1 : 0;
        below_hi += key < hi ? 1 : 0;
    }
    return below_lo <= rank && below_hi > rank;
}

// The keys of the non-NaN floats: from -inf's to +inf's.
std::int32_t lowest_key() {
    return total_order_key(-kInfinity);
}
std::int32_t past_highest_key() {
    return total_order_key(kInfinity) + 1;
}

}  // namespace

float RankSelector::at_rank(std::span<const float> values, std::size_t rank) {
    SONDREL_ASSERT(rank < values.size(), "rank inside the values");
    m_keys.resize(values.size());
    std::transform(values.begin(), values.end(), m_keys.begin(),
                   [](float value) { return total_order_key(value); });
    // (The counts are 32 bits wide.)
    if (values.size() < kRadixFrom || values.size() > std::numeric_limits<std::uint32_t>::max()) {
        const auto at = m_keys.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(m_keys.begin(), at, m_keys.end());
        return std::bit_cast<float>(total_order_key_inverse(*at));
    }
    // A whole envelope: count the keys by their top bits, a quarter of a dB wide at the levels
    // music has, and select only among the keys sharing the wanted element's top bits.
    m_counts.assign(kBuckets, 0);
    for (const std::int32_t key : m_keys) ++m_counts[bucket_of(key)];
    std::size_t bucket = 0;
    while (rank >= m_counts[bucket]) rank -= m_counts[bucket++];
    m_candidates.clear();
    for (const std::int32_t key : m_keys) {
        if (bucket_of(key) == bucket) m_candidates.push_back(key);
    }
    const auto at = m_candidates.begin() + static_cast<std::ptrdiff_t>(rank);
    std::nth_element(m_candidates.begin(), at, m_candidates.end());
    return std::bit_cast<float>(total_order_key_inverse(*at));
}

// Zero compares equal in both signs: below 0 means below -0, above 0 means above +0.
bool median_below(std::span<const float> values, float level) {
    SONDREL_ASSERT(!values.empty(), "median of a non-empty list");
    if (std::isnan(level)) return false;
    const float edge = level == 0.0F ? -0.0F : level;
    return rank_in_keys(values, values.size() / 2, lowest_key(), total_order_key(edge));
}

bool median_at_least(std::span<const float> values, float level) {
    SONDREL_ASSERT(!values.empty(), "median of a non-empty list");
    if (std::isnan(level)) return false;
    const float edge = level == 0.0F ? -0.0F : level;
    return rank_in_keys(values, values.size() / 2, total_order_key(edge), past_highest_key());
}

bool median_above(std::span<const float> values, float level) {
    SONDREL_ASSERT(!values.empty(), "median of a non-empty list");
    if (std::isnan(level)) return false;
    const float edge = level == 0.0F ? 0.0F : level;
    return rank_in_keys(values, values.size() / 2, total_order_key(edge) + 1, past_highest_key());
}

}  // namespace sondrel
