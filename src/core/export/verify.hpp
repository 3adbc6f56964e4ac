#pragma once
// Reads a written track back and compares it sample for sample with a second, identically converted
// and dithered reading of its recording.

#include <optional>
#include <string>

#include "core/export/export_types.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/track_format.hpp"

namespace sondrel {

inline constexpr std::string_view kAudioDiffers = "decoded audio differs from the source";

// Checks the job's temporary file; none when it is right, else the text of the first difference.
// FLAC is decoded by libFLAC, WAV read by our recording reader. Given the MD5 the encoder computed
// while writing, the one read back from STREAMINFO must equal it; the decoded samples are compared
// one by one anyway, so hashing them again would add nothing. Without it, libFLAC checks the MD5.
std::optional<std::string> verify_track(
    const TrackJob& job, TrackFormat format,
    const std::optional<FlacDigest>& encoded_md5 = std::nullopt);

}  // namespace sondrel
