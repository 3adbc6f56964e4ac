#pragma once
// Writing one planned track: its frames read and converted, written with tags and cover into the
// job's temporary file, then read back and verified. The final path is never touched; every error
// names it, so the user sees which track failed.

#include <expected>

#include "core/export/export_error.hpp"
#include "core/export/export_types.hpp"
#include "core/export/picture.hpp"
#include "core/export/export_settings.hpp"

namespace sondrel {

inline constexpr std::string_view kTrackEmpty = "the track is empty";

// FLAC when `settings.flac`, else WAV. `picture` is the cover every track embeds, or null.
std::expected<void, ExportError> write_track(const TrackJob& job, const ExportSettings& settings,
                                             const CoverPicture* picture);

}  // namespace sondrel
