#pragma once
// Temporary stand-ins for the export settings and the tag-list builder until their own files land;
// removed when they do.

#include <filesystem>
#include <optional>

#include "core/export/cover_art.hpp"
#include "core/export/export_types.hpp"
#include "core/export/tag_list.hpp"
#include "core/release.hpp"
#include "core/template.hpp"

namespace sondrel {

struct ExportSettings {
    std::filesystem::path out_dir;
    Template path_template;
    std::optional<CoverArt> cover;
    bool flac = true;
    bool normalize = false;
    bool true_peak = false;
    bool to_24_bit = false;
    bool overwrite = false;
};

TagList vorbis_comments(const Release& release, const Track* track, const TrackNumbers& numbers);

}  // namespace sondrel
