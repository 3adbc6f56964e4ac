#pragma once
// The treble of the stretches between a side's gaps that a pause's length parts: applause sounds
// alike there whatever its level. Read from the recording only for those few stretches, once the
// side's gaps are known: loading a recording does not pay for them.

#include <filesystem>
#include <span>

#include "core/audio/audio_format.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// Sets `treble_after` of each gap of `gaps` (in the recording's seconds, sorted) within
// [start_secs, end_secs] whose next gap lies there too, a pause's length after it, where the sound
// between is not clearly below the music on both sides; read from the recording at `path` of
// `format`. A recording that cannot be read as it was loaded leaves them unset.
void add_stretch_trebles(const std::filesystem::path& path, const AudioFormat& format,
                         double start_secs, double end_secs, std::span<Gap> gaps);

}  // namespace sondrel
