#pragma once
// Analysis of loaded recordings against a release: which recording holds which side, where each
// side's music starts and ends, where its cuts go, and the warnings shown above the review.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/analysis/analyze_error.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {

// Lines the release's sides up with the recordings (one per side, or one for the whole album),
// trims each side when the options ask, places its cuts and describes its tracks. Refuses a
// release without tracks and a number of recordings that is neither 1 nor the number of sides.
std::expected<Analysis, AnalyzeError> analyze_recordings(const LoadedRecordings& loaded,
                                                         const Release& release,
                                                         const AnalysisOptions& options);

// The sides found in one recording of several sides, in order: from 0 to the duration, divided
// at the middles of the gaps chosen as side boundaries. Fewer ranges than sides when boundaries are
// missing.
std::vector<SecsRange> side_extent(const FileAnalysis& analysis,
                                   std::span<const std::optional<double>> side_secs,
                                   std::span<const std::uint64_t> side_track_counts);

// frames / sample rate.
double recording_secs(const FileAnalysis& analysis);

}  // namespace sondrel
