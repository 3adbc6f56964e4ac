/*
 * Builds a track's tags from the release, the track and its numbering, with fallbacks for what is
 * unknown.
 */
#include "core/export/stand_in.hpp"

#include <string>

namespace sondrel {

TagList vorbis_comments(const Release& release, const Track* track, const TrackNumbers& numbers) {
    TagList tags;
    add_tag(tags, "TITLE", track != nullptr ? track->title : "Untitled");
    // A null track, or one without an artist of its own, takes the release artist; the null check
    // must come first.
    add_tag(tags, "ARTIST", track != nullptr && track->artist ? *track->artist : release.artist);
    add_tag(tags, "ALBUMARTIST", release.artist);
    add_tag(tags, "ALBUM", release.title);
    add_tag(tags, "TRACKNUMBER", std::to_string(numbers.track));
    add_tag(tags, "TRACKTOTAL", std::to_string(numbers.track_total));
    add_tag(tags, "DISCNUMBER", std::to_string(numbers.disc));
    add_tag(tags, "DISCTOTAL", std::to_string(numbers.disc_total));
    if (release.year) add_tag(tags, "DATE", std::to_string(*release.year));
    return tags;
}

}  // namespace sondrel
