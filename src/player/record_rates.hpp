#pragma once
// The sample rates the recorder records at, how one is picked from what a device offers, and how a
// rate is written in messages.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sondrel {

// Ascending; the settings accept the same list.
inline constexpr std::array<std::uint32_t, 6> RECORD_RATES = {44100, 48000,  88200,
                                                              96000, 176400, 192000};

// `rates` ascending. The wanted rate when listed; else the highest listed rate below it; else the
// highest listed rate; none from an empty list.
std::optional<std::uint32_t> choose_rate(std::span<const std::uint32_t> rates,
                                         std::uint32_t wanted);

// "44.1 kHz", "48 kHz", "176.4 kHz": whole kHz without decimals, others with one.
std::string rate_khz(std::uint32_t rate);

}  // namespace sondrel
