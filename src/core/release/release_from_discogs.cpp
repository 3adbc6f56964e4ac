/*
 * Turns the raw Discogs answer into a Release, and a search hit into a Candidate row.
 * release_from_json takes the answer by value so that it can move texts and lists out of it, and
 * leaves each kind of list to a helper that cleans its entries and drops unusable ones. The track
 * list is walked recursively, handing artists down from index entries to their sub-tracks. Missing
 * or unreadable values end as empty optionals or defaults, not as errors.
 */
#include "core/release/release_from_discogs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The name an artist entry is shown under: its name variation when set, else its name.
std::string shown_name(const RawArtist& artist) {
    // The test is on the trimmed text, so a variation of spaces alone falls back to the name.
    const bool has_variation = !trim_unicode(artist.anv).empty();
    return strip_artist_number(has_variation ? artist.anv : artist.name);
}

// A quantity such as "2" or "+2"; anything else (absent, empty, spaces, overflow) counts as 1.
std::uint32_t format_quantity(const std::optional<std::string>& qty) {
    if (!qty) return 1;
    std::string_view text = *qty;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = parse_digits(text);
    // The limit is tested before the cast, which would turn 4294967298 into 2. A quantity of 0 is
    // passed on as 0, and describe_format shows it like 1.
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return 1;
    return static_cast<std::uint32_t>(*value);
}

// Looks at the text untrimmed, so one made of spaces is kept, unlike in trimmed_or_none.
std::optional<std::string> non_empty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::vector<ReleaseLabel> collect_labels(const std::vector<RawLabel>& raw_labels) {
    std::vector<ReleaseLabel> labels;
    for (const RawLabel& raw : raw_labels) {
        ReleaseLabel label{strip_artist_number(raw.name), trimmed_or_none(raw.catno)};
        // Done before the search for repeats, so a label with "none" and the same label with an
        // empty number count as one. The same label under two different numbers is kept twice.
        if (label.catno == "none") label.catno.reset();
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
            labels.push_back(std::move(label));
        }
    }
    return labels;
}

std::vector<std::string> collect_barcodes(const std::vector<RawIdentifier>& identifiers) {
    std::vector<std::string> barcodes;
    for (const RawIdentifier& identifier : identifiers) {
        if (identifier.type != "Barcode") continue;
        // Repeats are found on the digits alone: "0 12345" and "0-12345" both become "012345", and
        // the second is dropped.
        std::string digits;
        std::copy_if(identifier.value.begin(), identifier.value.end(), std::back_inserter(digits),
                     is_ascii_digit);
        if (digits.empty()) continue;
        if (std::find(barcodes.begin(), barcodes.end(), digits) != barcodes.end()) continue;
        barcodes.push_back(std::move(digits));
    }
    return barcodes;
}

// Moves the addresses out of raw_images, so the caller must not rely on them afterwards.
std::vector<ReleaseImage> collect_images(std::vector<RawImage>& raw_images) {
    std::vector<ReleaseImage> images;
    for (RawImage& raw : raw_images) {
        if (raw.uri.empty()) continue;
        images.push_back(
            ReleaseImage{std::move(raw.uri), raw.width, raw.height, raw.type == "primary"});
    }
    // A stable partition keeps the listed order within both groups: secondary a, primary b,
    // secondary c come out as b, a, c.
    std::stable_partition(images.begin(), images.end(),
                          [](const ReleaseImage& image) { return image.primary; });
    return images;
}

}  // namespace

std::string join_artists(std::span<const RawArtist> artists) {
    std::string joined;
    for (std::size_t i = 0; i < artists.size(); ++i) {
        if (i > 0) {
            // The joining word is stored with the artist before it: A with join "&" followed by B
            // gives "A & B". The last artist's join is not read. A comma is handled apart so that
            // no space comes before it.
            const std::string_view join = trim_unicode(artists[i - 1].join);
            if (join.empty() || join == ",") {
                joined += ", ";
            } else {
                joined += ' ';
                joined += join;
                joined += ' ';
            }
        }
        joined += shown_name(artists[i]);
    }
    return joined;
}

std::string describe_format(const RawFormat& format) {
    const std::uint32_t quantity = format_quantity(format.qty);
    // One piece, or none, is shown without a number: quantity 2 of "Vinyl" with the description
    // "LP" reads "2×Vinyl, LP", quantity 1 reads "Vinyl, LP".
    std::string text = quantity <= 1 ? format.name : fmt::format("{}×{}", quantity, format.name);
    for (const std::string& description : format.descriptions) {
        text += ", ";
        text += description;
    }
    if (format.text) {
        const std::string_view free_text = trim_unicode(*format.text);
        // A blank free text is left out, as it would end the line with a stray comma.
        if (!free_text.empty()) {
            text += ", ";
            text += free_text;
        }
    }
    return text;
}

std::vector<Credit> collect_credits(std::span<const RawArtist> artists) {
    std::vector<Credit> credits;
    for (const RawArtist& artist : artists) {
        const std::string_view role = trim_unicode(artist.role);
        // Skipping entries without a role keeps the rule that Credit::role is never empty.
        if (role.empty()) continue;
        credits.push_back(
            Credit{shown_name(artist), std::string(role), trimmed_or_none(artist.tracks)});
    }
    return credits;
}

// Goes depth first and appends to out, so the tracks stay in listed order. An entry's own artists
// replace the inherited ones and are not added to them, so a sub-track gets those of the nearest
// entry that names some. Only artists are handed down, not the credits in extraartists. The spans
// point into the raw entries, which must stay unchanged during the walk.
void flatten_tracklist(const RawTrack& entry, std::span<const RawArtist> inherited_artists,
                       std::vector<Track>& out) {
    const std::span<const RawArtist> artists =
        entry.artists.empty() ? inherited_artists : std::span<const RawArtist>(entry.artists);
    if (!entry.sub_tracks.empty()) {
        // An index entry stands for its sub-tracks, whatever its own type says.
        for (const RawTrack& sub_track : entry.sub_tracks) {
            flatten_tracklist(sub_track, artists, out);
        }
        return;
    }
    // Only entries without sub-tracks get here; one of another type, such as a heading, adds no
    // track.
    if (entry.type_ != "track") return;

    Track track;
    track.position = std::string(trim_unicode(entry.position));
    track.title = std::string(trim_unicode(entry.title));
    track.duration = parse_duration(entry.duration);
    // Set only together with the length, so the two are present or absent as a pair.
    if (track.duration) track.duration_source = DurationSource::Discogs;
    if (!artists.empty()) {
        std::string joined = join_artists(artists);
        // Entries with blank names can join to an empty text, which is kept as no artist at all.
        if (!joined.empty()) track.artist = std::move(joined);
    }
    track.credits = collect_credits(entry.extraartists);
    out.push_back(std::move(track));
}

Release release_from_json(RawRelease raw) {
    Release release;
    release.id = raw.id;
    if (raw.master_id && *raw.master_id != 0) release.master_id = raw.master_id;
    release.title = std::string(trim_unicode(raw.title));
    release.artist = join_artists(raw.artists);
    // Compares the whole joined text, so "Various" listed beside another artist is left as it is.
    if (release.artist == "Various") release.artist = "Various Artists";
    if (raw.year && *raw.year != 0) release.year = raw.year;
    release.released = non_empty(std::move(raw.released));
    release.country = non_empty(std::move(raw.country));
    release.labels = collect_labels(raw.labels);
    for (const RawFormat& format : raw.formats) release.formats.push_back(describe_format(format));
    release.genres = std::move(raw.genres);
    release.styles = std::move(raw.styles);
    release.barcodes = collect_barcodes(raw.identifiers);
    release.images = collect_images(raw.images);
    release.credits = collect_credits(raw.extraartists);
    // Top-level entries inherit nothing: a track without artists of its own gets none, not the
    // release's artist.
    for (const RawTrack& entry : raw.tracklist) flatten_tracklist(entry, {}, release.tracks);
    release.url = raw.uri && !raw.uri->empty() ? std::move(*raw.uri) : release_url(raw.id);
    return release;
}

Candidate candidate_from_release(const SearchResult& hit, std::optional<CandidateMatch> match) {
    Candidate candidate;
    candidate.id = hit.id;
    candidate.url = release_url(hit.id);
    candidate.title = hit.title;
    candidate.year = hit.year;
    candidate.country = hit.country;
    // Only the first label is used. Label "Blue" with number "B1" reads "Blue B1"; when one of
    // them is missing the other stands alone, with no stray space.
    if (!hit.label.empty() && hit.catno) {
        candidate.label = hit.label.front() + " " + *hit.catno;
    } else if (!hit.label.empty()) {
        candidate.label = hit.label.front();
    } else if (hit.catno) {
        candidate.label = *hit.catno;
    }
    for (std::size_t i = 0; i < hit.format.size(); ++i) {
        if (i > 0) candidate.format += ", ";
        candidate.format += hit.format[i];
    }
    candidate.match = std::move(match);
    return candidate;
}

}  // namespace sondrel
