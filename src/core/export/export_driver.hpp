#pragma once
// The export: from an accepted analysis and its release to one verified, tagged file per track,
// written all at once or not at all.

#include <expected>

#include "core/analysis/analysis.hpp"
#include "core/export/export_error.hpp"
#include "core/export/export_settings.hpp"
#include "core/export/export_types.hpp"
#include "core/progress/progress.hpp"
#include "core/release/release.hpp"

namespace sondrel {

// Measures the album peak (with `normalize`), plans every track, refuses collisions and (without
// `overwrite`) existing targets, writes and verifies the tracks in parallel into temporary files,
// then commits them with the cover files. On any failure or cancel the output folder is left as it
// was; a commit an earlier process died in is finished or undone first, through the journals in
// `settings.journal_dir`. Reports "measuring" and "writing" progress; `sink` is called from
// several threads.
std::expected<WriteReport, ExportError> export_tracks(const Analysis& analysis,
                                                      const Release& release,
                                                      const ExportSettings& settings,
                                                      ProgressSink& sink);

}  // namespace sondrel
