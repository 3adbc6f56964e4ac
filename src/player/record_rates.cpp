/*
 * Picks a recording rate from an ascending list in one pass and formats rates for messages.
 */
#include "player/record_rates.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace sondrel {

std::optional<std::uint32_t> choose_rate(std::span<const std::uint32_t> rates,
                                         std::uint32_t wanted) {
    if (rates.empty()) return std::nullopt;
    if (std::ranges::find(rates, wanted) != rates.end()) return wanted;
    std::optional<std::uint32_t> below;
    for (std::uint32_t rate : rates) {
        // Ascending order makes the last match the highest: wanting 96000 from 44100, 48000 and
        // 192000 gives 48000.
        if (rate < wanted) below = rate;
    }
    if (below) return below;
    return rates.back();
}

std::string rate_khz(std::uint32_t rate) {
    if (rate % 1000 == 0) return fmt::format("{} kHz", rate / 1000);
    return fmt::format("{:.1f} kHz", rate / 1000.0);
}

}  // namespace sondrel
