#pragma once
// Our own cleaned-up picture of one Discogs release, built once from the release answer and never
// changed afterwards, plus the small texts used to show releases.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel {

// Where a listed duration came from. Only Discogs is ever set; MusicBrainz is part of the
// vocabulary shared with the page.
enum class DurationSource { Discogs, MusicBrainz };

// "Discogs" or "MusicBrainz".
std::string_view duration_source_name(DurationSource source);

struct ReleaseLabel {
    std::string name;                  // number suffix such as " (2)" removed
    std::optional<std::string> catno;  // trimmed; none when empty or exactly "none"
    bool operator==(const ReleaseLabel&) const = default;
};

struct ReleaseImage {
    std::string uri;  // never empty
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool primary = false;
    bool operator==(const ReleaseImage&) const = default;
};

struct Credit {
    std::string name;  // name variation when set, else name; number suffix removed
    std::string role;  // trimmed, never empty
    std::optional<std::string> tracks;
    bool operator==(const Credit&) const = default;
};

struct Track {
    std::string position;               // trimmed; may be empty
    std::string title;                  // trimmed
    std::optional<std::string> artist;  // own artists, else those of the enclosing index entry
    std::optional<std::chrono::seconds> duration;   // listed length, whole seconds
    std::optional<DurationSource> duration_source;  // Discogs exactly when duration is set
    std::vector<Credit> credits;
    bool operator==(const Track&) const = default;
};

struct Release {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> master_id;  // none when absent or 0
    std::string title;
    std::string artist;                 // may be empty; "Various" reads "Various Artists"
    std::optional<std::uint32_t> year;  // none when absent or 0
    std::optional<std::string> released;
    std::optional<std::string> country;
    std::vector<ReleaseLabel> labels;
    std::vector<std::string> formats;  // one text per format entry: "2×Vinyl, LP, Album"
    std::vector<std::string> genres;
    std::vector<std::string> styles;
    std::vector<std::string> barcodes;  // digits only, no repeats
    std::vector<ReleaseImage> images;   // primary images first
    std::vector<Credit> credits;
    std::vector<Track> tracks;  // the flattened track list
    std::string url;            // the release's page address
    bool operator==(const Release&) const = default;
};

// "https://www.discogs.com/release/{id}"
std::string release_url(std::uint64_t id);

// "Data provided by Discogs. " followed by release_url(id).
std::string attribution_text(std::uint64_t id);

// "3:45" → 225 s, "1:02:03" → 3723 s; none for anything else ("3:60", "", "4", "1:2:3:4").
std::optional<std::chrono::seconds> parse_duration(std::string_view text);

// 0 → "0:00", 3599 → "59:59", 3600 → "1:00:00".
std::string format_duration(std::uint64_t secs);

// "Name (12)" → "Name": the number Discogs adds to tell apart artists of one name, removed.
std::string strip_artist_number(std::string_view name);

}  // namespace sondrel
