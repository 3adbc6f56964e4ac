#pragma once
// The treble around the listed cuts of a side found near no gap, read from its recording only for
// them: on a live side whose applause runs straight into the music it places them in the applause.

#include <filesystem>

#include "core/audio/audio_format.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {

// Moves each cut of `placement` found nowhere into the applause the treble around it shows, read
// from the recording at `path` (null when there is none to read) of `format`; a recording that
// cannot be read as it was loaded leaves the cuts as they are.
void place_lost_cuts_in_applause(const std::filesystem::path* path, const AudioFormat& format,
                                 const PlacementOptions& options, CutPlacement& placement);

}  // namespace sondrel
