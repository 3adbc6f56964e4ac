#pragma once
// Order statistics of levels in the total order without sorting: the element at a rank selected
// through a reused buffer, and a median compared with a level by counting alone. The analysis asks
// for thousands of medians of envelope ranges; most of them only to compare with a threshold.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sondrel {

// Selects through one buffer kept between calls, so that many ranges cost no allocation.
class RankSelector {
public:
    // The element at index `rank` of the values sorted in the total order; rank < values.size().
    float at_rank(std::span<const float> values, std::size_t rank);

    // Equals median_of(values); the values must not be empty.
    float median(std::span<const float> values) { return at_rank(values, values.size() / 2); }

private:
    std::vector<std::int32_t> m_keys;
    std::vector<std::uint32_t> m_counts;
    std::vector<std::int32_t> m_candidates;
};

// Whether median_of(values) compares below, at or above, or above `level` as floats do (a NaN on
// either side compares false). Found by counting in one pass; the values must not be empty.
bool median_below(std::span<const float> values, float level);
bool median_at_least(std::span<const float> values, float level);
bool median_above(std::span<const float> values, float level);

}  // namespace sondrel
