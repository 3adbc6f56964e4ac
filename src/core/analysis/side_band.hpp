#pragma once
// The levels above the rumble at the ends of the gaps a side of a whole-album recording finds on
// its own levels: loading the recording measured them only at the ends of its own gaps, and a
// side judged against its own groove noise often ends a gap elsewhere.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>

#include "core/analysis/file_analysis.hpp"
#include "core/audio/audio_error.hpp"
#include "core/audio/band_levels.hpp"
#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// The recording's band levels joined with those read from the recording at `path` (loaded into
// `analysis`) at the ends of `gaps` that they miss; the gaps were found in `side_envelope`, whose
// window 0 is window `first_window` of the recording. No stretches when none is missed. A
// recording that no longer reads as it was loaded is an error.
std::expected<BandLevels, AudioError> side_band_levels(const std::filesystem::path& path,
                                                       const FileAnalysis& analysis,
                                                       const Envelope& side_envelope,
                                                       std::span<const Gap> gaps,
                                                       std::size_t first_window);

}  // namespace sondrel
