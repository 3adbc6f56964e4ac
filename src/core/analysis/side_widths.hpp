#pragma once
// The stereo widths around a side's gaps, read from its recording only when its cuts are placed
// without listed lengths: loading a recording does not pay for them.

#include <expected>
#include <filesystem>
#include <span>

#include "core/analysis/file_analysis.hpp"
#include "core/audio/audio_error.hpp"
#include "core/split/gaps.hpp"
#include "core/audio/stereo_width.hpp"

namespace sondrel {

// Measures, from the recording at `path` that was loaded into `analysis`, the stretches of its
// width spans that the widths around the long gaps of `gaps` read (found in an envelope whose
// window 0 is window `first_window` of the recording). A recording that no longer reads as it was
// loaded is an error.
std::expected<StereoWidths, AudioError> measure_side_widths(const std::filesystem::path& path,
                                                            const FileAnalysis& analysis,
                                                            std::span<const Gap> gaps,
                                                            std::size_t first_window);

}  // namespace sondrel
