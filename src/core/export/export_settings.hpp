#pragma once
// What the desktop application's write job asks of an export.

#include <filesystem>
#include <optional>

#include "core/export/cover_art.hpp"
#include "core/export/template.hpp"

namespace sondrel {

struct ExportSettings {
    std::filesystem::path
        out_dir;  // every track path is this folder joined with the rendered template
    Template path_template;
    std::optional<CoverArt> cover;  // none when no cover could be fetched
    bool flac = true;               // false: WAV
    bool normalize = false;         // one album-peak gain for all tracks
    bool true_peak = false;         // measure the true peak; counts only with `normalize`
    bool to_24_bit = false;         // a 16-bit source that receives a gain may become 24-bit
    bool overwrite = false;         // existing files at the target paths may be replaced
    // Where the commit keeps its journal, found again by the next start (empty: no journal, so a
    // commit the process dies in may leave some targets new and some old).
    std::filesystem::path journal_dir;
};

}  // namespace sondrel
