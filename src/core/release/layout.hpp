#pragma once
// The release's tracks grouped into sides by their position letters (A1, B2 ...), two sides to a
// disc, numbered per disc. Computed on demand from the release.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/release/release.hpp"

namespace sondrel {

struct LayoutTrack {
    std::size_t index = 0;   // place in Release::tracks
    std::uint32_t disc = 0;  // number of the disc its side is on
    std::uint32_t number =
        0;  // track number on its disc, from 1, counting on across the disc's sides
    bool operator==(const LayoutTrack&) const = default;
};

struct LayoutSide {
    std::string name;  // side letters in upper case ("A", "AA"); empty when no track has letters
    std::vector<LayoutTrack> tracks;
    std::optional<std::chrono::seconds> duration;  // sum of listed lengths; none if one is missing
    bool operator==(const LayoutSide&) const = default;
};

struct LayoutDisc {
    std::uint32_t number = 0;       // from 1
    std::vector<LayoutSide> sides;  // one or two
    bool operator==(const LayoutDisc&) const = default;
};

struct Layout {
    std::vector<LayoutDisc> discs;  // empty when the release has no tracks
    bool operator==(const Layout&) const = default;
};

// Never fails.
Layout build_layout(const Release& release);

// Side letters of a position: "A1", "a1" → "A"; "B-2" → "B"; "AA1" → "AA"; "1", "" → none.
std::optional<std::string> parse_position(std::string_view position);

// Sum of the listed durations of these tracks; none as soon as one has none (or on overflow).
std::optional<std::chrono::seconds> total_duration(std::span<const std::size_t> track_indices,
                                                   const Release& release);

}  // namespace sondrel
