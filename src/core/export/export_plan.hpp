#pragma once
// Planning an export before anything touches the disk: track numbers (hidden tracks included), the
// path of every track by the template, its temporary name, its tags and its sample conversion.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/export/export_error.hpp"
#include "core/export/export_types.hpp"
#include "core/export/export_settings.hpp"
#include "core/release/release.hpp"

namespace sondrel {

// One planned track before paths are made: where it lies and the numbers its tags carry.
struct NumberedTrack {
    std::size_t side = 0;
    std::optional<std::size_t> track;  // index into the side's tracks; none for hidden audio
    TrackNumbers numbers;
};

// Listed tracks of each side, then its audible hidden audio as one more track, side by side.
std::vector<NumberedTrack> number_tracks(const Analysis& analysis, const Release& release);

// Lower-cased text of a path: two paths with equal keys would land on one file somewhere.
std::string path_key(const std::filesystem::path& path);

// Every track job in plan order. `gain` is the linear normalisation factor, none for no gain.
// Fails with `Collision` when two tracks would share a path (letter case ignored).
std::expected<std::vector<TrackJob>, ExportError> plan_tracks(const Analysis& analysis,
                                                              const Release& release,
                                                              const ExportSettings& settings,
                                                              std::optional<double> gain);

}  // namespace sondrel
