#pragma once
// The release's sides as the analyses read them: the layout's sides that hold tracks, with their
// listed lengths and track counts side by side.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/release/layout.hpp"
#include "core/release/release.hpp"

namespace sondrel {

struct SideListing {
    std::vector<LayoutSide> sides;                 // discs in order, sides in order within a disc
    std::vector<std::optional<double>> side_secs;  // each side's listed length
    std::vector<std::uint64_t> track_counts;       // each side's number of tracks
};

SideListing list_sides(const Release& release);

// The sides of the layout that hold tracks, discs in order and sides in order within each disc.
std::vector<const LayoutSide*> sides_with_tracks(const Layout& layout);

// A listed duration in seconds.
std::optional<double> listed_secs(const std::optional<std::chrono::seconds>& duration);

}  // namespace sondrel
