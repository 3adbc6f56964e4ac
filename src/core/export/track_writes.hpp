#pragma once
// Writing all planned tracks on the export's workers. Tracks are started longest first, one per
// worker. Once fewer tracks are left to start than there are workers, a FLAC track that is taken
// is cut into pieces that any free worker encodes, so the last tracks do not run on a few cores
// while the others wait.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/export/export_settings.hpp"
#include "core/export/export_types.hpp"
#include "core/export/picture.hpp"
#include "core/export/pieced_track.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

// Writes and verifies every job into its temporary file. `Writing` is reported once per job as
// its work begins; the sink is asked for cancelling before every piece of work; after a failure no
// new work starts. Returns the failures ordered by job index; all workers have ended on return.
std::vector<std::pair<std::size_t, ExportError>> write_tracks(
    std::span<const TrackJob> jobs, const ExportSettings& settings, const CoverPicture* picture,
    ProgressSink& sink, std::uint64_t piece_frames = kFlacPieceFrames);

}  // namespace sondrel
