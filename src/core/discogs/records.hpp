#pragma once
// The Discogs answers as read: a release and a page of search hits, with just the keys we use, and
// the rows identification builds from search hits.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/reader.hpp"

namespace sondrel {

struct RawArtist {
    std::string name;  // required
    std::string anv;   // name variation
    std::string join;  // joining text after this artist
    std::string role;
    std::string tracks;
};

struct RawLabel {
    std::string name;  // required
    std::string catno;
};

struct RawFormat {
    std::string name;  // required
    std::optional<std::string> qty;
    std::vector<std::string> descriptions;
    std::optional<std::string> text;
};

struct RawIdentifier {
    std::string type;   // required
    std::string value;  // required
};

struct RawImage {
    std::string type;  // required
    std::string uri;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};

struct RawTrack {
    std::string position;
    std::string type_;
    std::string title;
    std::string duration;
    std::vector<RawArtist> artists;
    std::vector<RawArtist> extraartists;
    std::vector<RawTrack> sub_tracks;
};

struct RawRelease {
    std::uint64_t id = 0;  // required
    std::string title;
    std::optional<std::uint32_t> year;
    std::optional<std::string> released;
    std::optional<std::string> country;
    std::optional<std::string> uri;
    std::optional<std::uint64_t> master_id;
    std::vector<RawArtist> artists;
    std::vector<RawArtist> extraartists;
    std::vector<RawLabel> labels;
    std::vector<RawFormat> formats;
    std::vector<std::string> genres;
    std::vector<std::string> styles;
    std::vector<RawIdentifier> identifiers;
    std::vector<RawImage> images;
    std::vector<RawTrack> tracklist;
};

struct RawSearchResult {
    std::uint64_t id = 0;  // required
    std::string type;
    std::string title;
    std::optional<nlohmann::ordered_json> year;  // a number or a text, as the answer gives it
    std::optional<std::string> country;
    std::vector<std::string> format;
    std::vector<std::string> label;
    std::optional<std::string> catno;
};

struct RawSearchPage {
    std::vector<RawSearchResult> results;
};

// One reader per record: the reader stands before the value; on failure nothing is returned.
JsonResult<RawArtist> read_raw_artist(JsonReader& reader);
JsonResult<RawLabel> read_raw_label(JsonReader& reader);
JsonResult<RawFormat> read_raw_format(JsonReader& reader);
JsonResult<RawIdentifier> read_raw_identifier(JsonReader& reader);
JsonResult<RawImage> read_raw_image(JsonReader& reader);
JsonResult<RawTrack> read_raw_track(JsonReader& reader);
JsonResult<RawRelease> read_raw_release(JsonReader& reader);
JsonResult<RawSearchResult> read_raw_search_result(JsonReader& reader);
JsonResult<RawSearchPage> read_raw_search_page(JsonReader& reader);

// Whole answer texts: nesting budget 128, only whitespace after the record.
JsonResult<RawRelease> parse_release_json(std::string_view text);
JsonResult<RawSearchPage> parse_search_page_json(std::string_view text);

// One search hit as identification keeps it (built from a RawSearchResult by the requests module).
struct SearchResult {
    std::uint64_t id = 0;
    std::string title;
    std::optional<std::uint32_t> year;
    std::optional<std::string> country;
    std::vector<std::string> format;
    std::vector<std::string> label;
    std::optional<std::string> catno;
};

// How one fetched release fits the loaded recordings.
struct CandidateMatch {
    // Mean absolute difference, over the release's sides, of recorded and listed side lengths.
    struct Scored {
        double secs_per_side = 0.0;
        bool operator==(const Scored&) const = default;
    };
    // The release lacks the listed durations needed to compare.
    struct NoDurations {
        bool operator==(const NoDurations&) const = default;
    };
    // The number of recordings fits neither one for the whole release nor one per side.
    struct SideCount {
        std::uint64_t sides = 0;
        std::uint64_t files = 0;
        bool operator==(const SideCount&) const = default;
    };
    // A hit after the first ten: never fetched, never compared.
    struct NotCompared {
        bool operator==(const NotCompared&) const = default;
    };

    std::variant<Scored, NoDurations, SideCount, NotCompared> value;
    bool operator==(const CandidateMatch&) const = default;
};

// One row of a candidate list.
struct Candidate {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::optional<std::uint32_t> year;
    std::optional<std::string> country;
    std::optional<std::string> label;
    std::string format;
    std::optional<CandidateMatch> match;
};

}  // namespace sondrel
