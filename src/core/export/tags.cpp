/*
 * Builds the tag list of one output track from the release's data and turns credits into role
 * tags. The descriptive fields come first, then the track's own credits, then the release credits
 * that cover the track. A release credit's track list is cut at commas and its items are resolved
 * to indexes in the release's tracks, so a range follows the listed order and not the spelling of
 * the positions. Everything goes through add_tag, so blank fields vanish and a credit given on
 * both track and release appears once.
 */
#include "core/export/tags.hpp"

#include <optional>
#include <string>

#include "core/util/text.hpp"

namespace sondrel {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Index of the first track listed at `position` (trimmed, any ASCII case).
std::optional<std::size_t> position_index(const Release& release, std::string_view position) {
    std::string_view wanted = trim_unicode(position);
    for (std::size_t i = 0; i < release.tracks.size(); ++i) {
        if (equal_ignoring_ascii_case(release.tracks[i].position, wanted)) return i;
    }
    return std::nullopt;
}

// Text without the separator comes back as one part, and empty text as one empty part, so the
// result always has an element. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

// An item of a credit's track list: "B2" or the range "A1 to A3".
bool item_covers(const Release& release, std::string_view item, std::size_t index) {
    // For "A1 to A3" the separator is found at 2, so the ends are "A1" and, from offset 6, "A3",
    // both included. An end that matches no track, or a range written backwards, covers nothing.
    if (std::size_t to = item.find(" to "); to != std::string_view::npos) {
        auto first = position_index(release, item.substr(0, to));
        auto last = position_index(release, item.substr(to + 4));
        return first && last && *first <= index && index <= *last;
    }
    auto found = position_index(release, item);
    return found && *found == index;
}

// One credit can give several tags: "Producer, Mixed By" adds the name under PRODUCER and MIXER.
// "Music By, Written-By" adds it once, since both roles read as COMPOSER and the second is an
// exact repeat.
void add_credit(TagList& tags, const Credit& credit) {
    for (std::string_view role : split(credit.role, ", ")) {
        if (auto tag = role_tag(role)) {
            add_tag(tags, *tag, credit.name);
        } else {
            // Uses the role text as credited, so a bracketed detail that role_tag ignores is kept
            // here.
            add_tag(tags, "DISCOGS_CREDIT", std::string(trim_unicode(role)) + ": " + credit.name);
        }
    }
}

}  // namespace

std::optional<std::string_view> role_tag(std::string_view role) {
    struct RoleTag {
        std::string_view role;
        std::string_view tag;
    };
    static constexpr RoleTag kRoles[] = {
        {"remix", "REMIXER"},
        {"music by", "COMPOSER"},
        {"written-by", "COMPOSER"},
        {"songwriter", "COMPOSER"},
        {"composed by", "COMPOSER"},
        {"words by", "LYRICIST"},
        {"lyrics by", "LYRICIST"},
        {"producer", "PRODUCER"},
        {"produced by", "PRODUCER"},
        {"mixed by", "MIXER"},
        {"engineer", "ENGINEER"},
        {"recorded by", "ENGINEER"},
        {"recording engineer", "ENGINEER"},
        {"conductor", "CONDUCTOR"},
        {"arranged by", "ARRANGER"},
    };
    // "Producer [Additional]" is matched as "Producer". Without " [" the find gives npos and the
    // whole role is taken.
    std::string_view plain = role.substr(0, role.find(" ["));
    plain = trim_unicode(plain);
    for (const RoleTag& entry : kRoles) {
        if (equal_ignoring_ascii_case(plain, entry.role)) return entry.tag;
    }
    return std::nullopt;
}

bool credit_applies(const Release& release, const Credit& credit, const Track* track) {
    if (!credit.tracks) return true;
    if (track == nullptr) return false;
    // The track is looked up by its position text, so tracks that share a position get the same
    // answer.
    auto index = position_index(release, track->position);
    if (!index) return false;
    for (std::string_view item : split(*credit.tracks, ",")) {
        if (item_covers(release, item, *index)) return true;
    }
    return false;
}

TagList vorbis_comments(const Release& release, const Track* track, const TrackNumbers& numbers) {
    TagList tags;
    add_tag(tags, "TITLE", track ? std::string_view(track->title) : std::string_view("Untitled"));
    add_tag(tags, "ARTIST", track && track->artist ? *track->artist : release.artist);
    add_tag(tags, "ALBUMARTIST", release.artist);
    add_tag(tags, "ALBUM", release.title);
    add_tag(tags, "TRACKNUMBER", std::to_string(numbers.track));
    add_tag(tags, "TRACKTOTAL", std::to_string(numbers.track_total));
    add_tag(tags, "DISCNUMBER", std::to_string(numbers.disc));
    add_tag(tags, "DISCTOTAL", std::to_string(numbers.disc_total));
    if (release.year) add_tag(tags, "DATE", std::to_string(*release.year));
    for (const std::string& genre : release.genres) add_tag(tags, "GENRE", genre);
    for (const std::string& style : release.styles) add_tag(tags, "STYLE", style);
    // Only the first label is used; the catalogue number comes from that same label, so the two
    // tags belong together.
    if (!release.labels.empty()) {
        add_tag(tags, "LABEL", release.labels.front().name);
        if (release.labels.front().catno)
            add_tag(tags, "CATALOGNUMBER", *release.labels.front().catno);
    }
    if (release.country) add_tag(tags, "RELEASECOUNTRY", *release.country);
    add_tag(tags, "DISCOGS_RELEASE_ID", std::to_string(release.id));
    if (release.master_id) add_tag(tags, "DISCOGS_MASTER_ID", std::to_string(*release.master_id));
    if (track) {
        for (const Credit& credit : track->credits) add_credit(tags, credit);
    }
    for (const Credit& credit : release.credits) {
        if (credit_applies(release, credit, track)) add_credit(tags, credit);
    }
    return tags;
}

}  // namespace sondrel
