#pragma once
// What every written track says about itself: the tag list built from the release, in a fixed
// order, with the release's credits sorted into role tags.

#include "core/export/export_types.hpp"
#include "core/export/tag_list.hpp"
#include "core/release/release.hpp"

namespace sondrel {

// The tags of `track` (none: a side's hidden audio, which has no listed track).
TagList vorbis_comments(const Release& release, const Track* track, const TrackNumbers& numbers);

// Whether a release credit whose `tracks` text is given covers `track` (none: hidden audio, which
// no credit with a track list covers).
bool credit_applies(const Release& release, const Credit& credit, const Track* track);

// The tag a credited role reads as ("producer" → PRODUCER), or none for roles without their own
// tag.
std::optional<std::string_view> role_tag(std::string_view role);

}  // namespace sondrel
