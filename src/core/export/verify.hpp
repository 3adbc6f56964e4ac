#pragma once
// Reads a written track back and compares it sample for sample with a second, identically converted
// and dithered reading of its recording.

#include <optional>
#include <string>

#include "core/export/export_types.hpp"
#include "core/export/track_format.hpp"

namespace sondrel {

inline constexpr std::string_view kAudioDiffers = "decoded audio differs from the source";

// Checks the job's temporary file; none when it is right, else the text of the first difference.
// FLAC is decoded by libFLAC (its MD5 check included), WAV by our recording reader.
std::optional<std::string> verify_track(const TrackJob& job, TrackFormat format);

}  // namespace sondrel
