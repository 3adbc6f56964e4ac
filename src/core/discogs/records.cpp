/*
 * Turns the JSON text of a release or of a page of search hits into plain structs. Each record has
 * a shape, holding its key list and a mask of required keys, and a reader that gives the shape to
 * read_record with a callback; the callback receives a key's index in that list and reads the
 * value into the matching member. Nested records are read through the same JsonReader, which moves
 * forward through the text, so values must be read in the order they arrive. An error at one level
 * is passed up through the levels above it, and the partly filled record is dropped.
 */
#include "core/discogs/records.hpp"

#include <array>

#include "core/json/record.hpp"

namespace sondrel {
namespace {

// Reads a list whose every element is a record read by `read_one`.
template <class T, class ReadOne>
JsonResult<void> read_record_list_into(JsonReader& reader, std::vector<T>& out, ReadOne read_one) {
    // Elements gather in a local list and replace `out` only after the whole list has been read.
    // If the third of five elements fails, `out` still holds what it held before, and a second
    // call on the same vector replaces its contents instead of adding to them.
    std::vector<T> list;
    auto read = read_list(reader, [&]() -> JsonResult<void> {
        auto element = read_one(reader);
        // The error type is the same for each record, so an element's error becomes the list's
        // error with a move and ends the callback.
        if (!element) return std::unexpected(std::move(element).error());
        list.push_back(std::move(*element));
        return {};
    });
    if (!read) return read;
    out = std::move(list);
    return {};
}

// Joins the outcome of read_record with the struct its callback filled. The record comes in by
// reference and is moved from only on success, so after a failure the caller gets just the error
// and the half-filled struct dies with the reader function.
template <class T>
JsonResult<T> finished(JsonResult<void> read, T&& record) {
    if (!read) return std::unexpected(std::move(read).error());
    return std::move(record);
}

// The position of a key here is the number its reader switches on, so the order of this list and
// the case labels must change together. With "anv" at index 1, case 1 fills artist.anv. The last
// key falls to `default`: a sixth key added without its own case would be read into artist.tracks.
constexpr std::array<std::string_view, 5> kArtistKeys = {"name", "anv", "join", "role", "tracks"};
// Bit i of the mask marks key i as required. 0b1 has only bit 0 set, so "name" must be present and
// the other four may be missing.
constexpr RecordShape kArtistShape{"struct RawArtist", "struct RawArtist with 5 elements",
                                   kArtistKeys, 0b1};

constexpr std::array<std::string_view, 2> kLabelKeys = {"name", "catno"};
constexpr RecordShape kLabelShape{"struct RawLabel", "struct RawLabel with 2 elements", kLabelKeys,
                                  0b1};

constexpr std::array<std::string_view, 4> kFormatKeys = {"name", "qty", "descriptions", "text"};
constexpr RecordShape kFormatShape{"struct RawFormat", "struct RawFormat with 4 elements",
                                   kFormatKeys, 0b1};

// Both bits are set, 0b11, since an identifier needs its type as well as its value.
constexpr std::array<std::string_view, 2> kIdentifierKeys = {"type", "value"};
constexpr RecordShape kIdentifierShape{
    "struct RawIdentifier", "struct RawIdentifier with 2 elements", kIdentifierKeys, 0b11};

constexpr std::array<std::string_view, 4> kImageKeys = {"type", "uri", "width", "height"};
constexpr RecordShape kImageShape{"struct RawImage", "struct RawImage with 4 elements", kImageKeys,
                                  0b1};

// The mask below is 0, so no key of a track is required; members whose key is missing keep their
// empty defaults. The key "type_" carries its underscore in the JSON too.
constexpr std::array<std::string_view, 7> kTrackKeys = {
    "position", "type_", "title", "duration", "artists", "extraartists", "sub_tracks"};
constexpr RecordShape kTrackShape{"struct RawTrack", "", kTrackKeys, 0};

// Only "id", bit 0, is required. Counting along the list gives the case labels in
// read_raw_release: "master_id" is 6, "genres" is 11 and "tracklist" is 15, which is left to
// `default`. A key inserted in the middle shifts the number of each one after it.
constexpr std::array<std::string_view, 16> kReleaseKeys = {
    "id",        "title",       "year",         "released", "country", "uri",
    "master_id", "artists",     "extraartists", "labels",   "formats", "genres",
    "styles",    "identifiers", "images",       "tracklist"};
constexpr RecordShape kReleaseShape{"struct RawRelease", "struct RawRelease with 16 elements",
                                    kReleaseKeys, 0b1};

constexpr std::array<std::string_view, 8> kSearchResultKeys = {
    "id", "type", "title", "year", "country", "format", "label", "catno"};
constexpr RecordShape kSearchResultShape{
    "struct RawSearchResult", "struct RawSearchResult with 8 elements", kSearchResultKeys, 0b1};

constexpr std::array<std::string_view, 1> kSearchPageKeys = {"results"};
constexpr RecordShape kSearchPageShape{"struct RawSearchPage", "", kSearchPageKeys, 0};

// Reads one record and then requires the text to end. finish runs only after the record was read,
// so an error inside the record is reported ahead of anything that follows it. T has to be named
// by the caller, because it can't be deduced from the reader function.
template <class T, class ReadRecord>
JsonResult<T> parse_whole(std::string_view text, ReadRecord read_record_fn) {
    JsonReader reader(text, JsonReader::kDefaultDepthBudget);
    auto record = read_record_fn(reader);
    if (!record) return record;
    auto end = reader.finish();
    if (!end) return std::unexpected(std::move(end).error());
    return record;
}

}  // namespace

// The callback writes straight into the local artist, and read_record's result says only whether
// that worked; finished puts the two together. The other record readers follow the same pattern.
JsonResult<RawArtist> read_raw_artist(JsonReader& reader) {
    RawArtist artist;
    auto read = read_record(reader, kArtistShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_text_into(reader, artist.name);
            case 1:
                return read_text_into(reader, artist.anv);
            case 2:
                return read_text_into(reader, artist.join);
            case 3:
                return read_text_into(reader, artist.role);
            default:
                return read_text_into(reader, artist.tracks);
        }
    });
    return finished(std::move(read), std::move(artist));
}

// With two keys the index is either 0 or 1, so a plain choice replaces the switch. A third key
// would need a real switch, or its value would land in catno.
JsonResult<RawLabel> read_raw_label(JsonReader& reader) {
    RawLabel label;
    auto read = read_record(reader, kLabelShape, [&](std::size_t field) -> JsonResult<void> {
        return read_text_into(reader, field == 0 ? label.name : label.catno);
    });
    return finished(std::move(read), std::move(label));
}

// qty and text are optional members, which keeps a missing value apart from an empty one; a
// missing name is an error instead. qty stays a text here and isn't turned into a number.
JsonResult<RawFormat> read_raw_format(JsonReader& reader) {
    RawFormat format;
    auto read = read_record(reader, kFormatShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_text_into(reader, format.name);
            case 1:
                return read_optional_text_into(reader, format.qty);
            case 2:
                return read_text_list_into(reader, format.descriptions);
            default:
                return read_optional_text_into(reader, format.text);
        }
    });
    return finished(std::move(read), std::move(format));
}

JsonResult<RawIdentifier> read_raw_identifier(JsonReader& reader) {
    RawIdentifier identifier;
    auto read = read_record(reader, kIdentifierShape, [&](std::size_t field) -> JsonResult<void> {
        return read_text_into(reader, field == 0 ? identifier.type : identifier.value);
    });
    return finished(std::move(read), std::move(identifier));
}

JsonResult<RawImage> read_raw_image(JsonReader& reader) {
    RawImage image;
    auto read = read_record(reader, kImageShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_text_into(reader, image.type);
            case 1:
                return read_text_into(reader, image.uri);
            case 2:
                return read_optional_u32_into(reader, image.width);
            default:
                return read_optional_u32_into(reader, image.height);
        }
    });
    return finished(std::move(read), std::move(image));
}

JsonResult<RawTrack> read_raw_track(JsonReader& reader) {
    // Sub-tracks recurse; the nesting budget bounds the depth.
    RawTrack track;
    auto read = read_record(reader, kTrackShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_text_into(reader, track.position);
            case 1:
                return read_text_into(reader, track.type_);
            case 2:
                return read_text_into(reader, track.title);
            case 3:
                return read_text_into(reader, track.duration);
            case 4:
                // Both credit lists of a track use the artist reader, so an artist without a name
                // anywhere in them fails the track, and with it the release.
                return read_record_list_into(reader, track.artists, read_raw_artist);
            case 5:
                return read_record_list_into(reader, track.extraartists, read_raw_artist);
            default:
                // The reader passes itself on, so a sub-track may hold sub-tracks of its own. Each
                // level fills its own list, and that list joins the parent only when all its
                // elements were read.
                return read_record_list_into(reader, track.sub_tracks, read_raw_track);
        }
    });
    return finished(std::move(read), std::move(track));
}

// One failing element in any nested list fails the whole release; there is no partial result that
// leaves out, say, a broken image.
JsonResult<RawRelease> read_raw_release(JsonReader& reader) {
    RawRelease release;
    auto read = read_record(reader, kReleaseShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_u64_into(reader, release.id);
            case 1:
                return read_text_into(reader, release.title);
            case 2:
                return read_optional_u32_into(reader, release.year);
            case 3:
                return read_optional_text_into(reader, release.released);
            case 4:
                return read_optional_text_into(reader, release.country);
            case 5:
                return read_optional_text_into(reader, release.uri);
            case 6:
                return read_optional_u64_into(reader, release.master_id);
            case 7:
                return read_record_list_into(reader, release.artists, read_raw_artist);
            case 8:
                return read_record_list_into(reader, release.extraartists, read_raw_artist);
            case 9:
                return read_record_list_into(reader, release.labels, read_raw_label);
            case 10:
                return read_record_list_into(reader, release.formats, read_raw_format);
            case 11:
                return read_text_list_into(reader, release.genres);
            case 12:
                return read_text_list_into(reader, release.styles);
            case 13:
                return read_record_list_into(reader, release.identifiers, read_raw_identifier);
            case 14:
                return read_record_list_into(reader, release.images, read_raw_image);
            default:
                return read_record_list_into(reader, release.tracklist, read_raw_track);
        }
    });
    return finished(std::move(read), std::move(release));
}

JsonResult<RawSearchResult> read_raw_search_result(JsonReader& reader) {
    RawSearchResult result;
    auto read = read_record(reader, kSearchResultShape, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return read_u64_into(reader, result.id);
            case 1:
                return read_text_into(reader, result.type);
            case 2:
                return read_text_into(reader, result.title);
            case 3: {
                // Any JSON value is kept as it is; null reads as absent.
                auto is_null = reader.skip_null();
                if (!is_null) return std::unexpected(std::move(is_null).error());
                if (*is_null) {
                    result.year.reset();
                    return {};
                }
                // The value is stored without a check of its type. year_of in requests.cpp decides
                // later whether 1973, "1973" or something else counts as a year, so an odd year
                // doesn't fail the page.
                auto value = reader.read_json_value();
                if (!value) return std::unexpected(std::move(value).error());
                result.year = std::move(*value);
                return {};
            }
            case 4:
                return read_optional_text_into(reader, result.country);
            case 5:
                return read_text_list_into(reader, result.format);
            case 6:
                return read_text_list_into(reader, result.label);
            default:
                return read_optional_text_into(reader, result.catno);
        }
    });
    return finished(std::move(read), std::move(result));
}

JsonResult<RawSearchPage> read_raw_search_page(JsonReader& reader) {
    RawSearchPage page;
    // The shape has a single key, so the index can only be 0 and is ignored.
    auto read = read_record(reader, kSearchPageShape, [&](std::size_t) -> JsonResult<void> {
        return read_record_list_into(reader, page.results, read_raw_search_result);
    });
    return finished(std::move(read), std::move(page));
}

// The budget that parse_whole gives the reader covers the whole text, so nested sub-tracks draw on
// the same allowance as the lists around them.
JsonResult<RawRelease> parse_release_json(std::string_view text) {
    return parse_whole<RawRelease>(text, read_raw_release);
}

JsonResult<RawSearchPage> parse_search_page_json(std::string_view text) {
    return parse_whole<RawSearchPage>(text, read_raw_search_page);
}

}  // namespace sondrel
