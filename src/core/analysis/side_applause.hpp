#pragma once
// The treble around the listed boundaries of a side that placement found near no gap, read from
// its recording only for them: on a live side whose applause runs straight into the music it
// places them in the applause.

#include <filesystem>
#include <vector>

#include "core/audio/audio_format.hpp"
#include "core/split/cuts.hpp"

namespace sondrel {

// `asked` with the treble of every stretch filled in, read from the recording at `path` (null when
// there is none to read) of `format`; none when nothing was asked or the recording cannot be read
// as it was loaded.
std::vector<ApplauseAround> hear_applause(const std::filesystem::path* path,
                                          const AudioFormat& format,
                                          std::vector<ApplauseAround> asked);

}  // namespace sondrel
