#pragma once
// Writing every planned track on the workers. A FLAC track longer than one stretch is cut into
// stretches that any worker may encode, so that a few long tracks still keep every core busy to
// the end; the longest tracks are started first.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/export_settings.hpp"
#include "core/export/export_types.hpp"
#include "core/export/picture.hpp"
#include "core/export/stretched_flac.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

// Reports `Writing` for each job as its first part is taken. The failures ordered by job index, as
// `run_workers` gives them; all workers have ended and every written file is synced on return.
std::vector<std::pair<std::size_t, ExportError>> write_jobs(
    const std::vector<TrackJob>& jobs, const ExportSettings& settings, const CoverPicture* picture,
    ProgressSink& sink, std::uint64_t stretch_samples = kFlacStretchSamples);

}  // namespace sondrel
