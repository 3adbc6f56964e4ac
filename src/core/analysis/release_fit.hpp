#pragma once
// How well a candidate release's listed side lengths fit the loaded recordings, for ranking the
// candidates of an identification.

#include <cstdint>
#include <variant>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"

namespace sondrel {

struct ReleaseFit {
    // One absolute difference in seconds between recorded and listed length per side, in order.
    struct Differences {
        std::vector<double> secs;
        bool operator==(const Differences&) const = default;
    };
    // At least one side has no listed length.
    struct NoDurations {
        bool operator==(const NoDurations&) const = default;
    };
    // No side with tracks, or the number of recordings is neither 1 nor the number of sides.
    struct SideCount {
        std::uint64_t sides = 0;
        std::uint64_t files = 0;
        bool operator==(const SideCount&) const = default;
    };

    std::variant<Differences, NoDurations, SideCount> value;

    bool operator==(const ReleaseFit&) const = default;
};

// Compares the release's sides with the recordings the way the analysis lines them up, always
// trimming lead-in and run-out. A side that a whole-album recording does not yield counts its whole
// listed length.
ReleaseFit score_release_fit(const LoadedRecordings& loaded, const Release& release);

}  // namespace sondrel
