/*
 * Exercises the conversion of a Discogs release answer into the Release model, and the text
 * helpers around it. two_disc_release parses the large sample with parse_release_json and converts
 * it with release_from_json; three tests then look at the release-wide fields, the flattened
 * tracks and the layout built from them. A second, tiny answer covers fallbacks. The other tests
 * run tables and small examples through the helpers for artist names, formats, durations, times
 * and candidate rows.
 */
#include "core/release/release.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/release/layout.hpp"
#include "core/release/release_from_discogs.hpp"

namespace sondrel {
namespace {

using std::chrono::seconds;

// A two-disc LP in the shape of a Discogs release answer; every name is invented.
constexpr std::string_view kTwoDiscAnswer = R"json({
  "id": 4815162,
  "status": "Accepted",
  "year": 1978,
  "resource_url": "https://api.discogs.com/releases/4815162",
  "uri": "https://www.discogs.com/release/4815162-Marrow-Quintet-Saltwater-Hours",
  "artists": [
    {"name": "Marrow Quintet (2)", "anv": "", "join": ",", "role": "", "tracks": "", "id": 101,
     "resource_url": "https://api.discogs.com/artists/101"},
    {"name": "Ines Calloway", "anv": " ", "join": "&", "role": "", "tracks": "", "id": 102},
    {"name": "Tobias Renn (14)", "anv": "T. Renn", "join": "", "role": "", "tracks": "", "id": 103}
  ],
  "artists_sort": "Marrow Quintet, Ines Calloway & T. Renn",
  "labels": [
    {"name": "Lanternfish Records (3)", "catno": "LF 2001", "entity_type": "1", "id": 55},
    {"name": "Lanternfish Records", "catno": " LF 2001 ", "entity_type": "1", "id": 55},
    {"name": "Tideline", "catno": "none", "id": 56},
    {"name": "Tideline", "catno": "", "id": 56},
    {"name": "Tideline", "catno": "None", "id": 56}
  ],
  "series": [],
  "companies": [{"name": "Pressworks", "entity_type_name": "Pressed By"}],
  "formats": [
    {"name": "Vinyl", "qty": "2", "descriptions": ["LP", "Album"], "text": " Gatefold "},
    {"name": "Poster", "qty": "x", "text": ""},
    {"name": "Flexi-disc", "qty": "0", "descriptions": [" 7\""]}
  ],
  "community": {"have": 321, "want": 123, "rating": {"count": 40, "average": 4.31},
                "contributors": [{"username": "someone"}], "data_quality": "Correct"},
  "master_id": 0,
  "master_url": null,
  "title": "  Saltwater Hours ",
  "country": "",
  "released": "1978-05-00",
  "notes": "Recorded at \"The Boathouse\".\r\nMixed live.",
  "identifiers": [
    {"type": "Barcode", "value": "5 012345 678900", "description": "Text"},
    {"type": "Barcode", "value": "5012345678900", "description": "Scanned"},
    {"type": "barcode", "value": "111"},
    {"type": "Matrix / Runout", "value": "LF-2001-A1"},
    {"type": "Barcode", "value": "n/a"}
  ],
  "videos": [{"uri": "https://www.youtube.com/watch?v=x", "title": "clip", "duration": 215, "embed": true}],
  "genres": ["Jazz", "Folk, World, & Country"],
  "styles": ["Modal"],
  "tracklist": [
    {"position": "", "type_": "heading", "title": "Side Lanterns", "duration": ""},
    {"position": "A1", "type_": "track", "title": " Low Water ", "duration": "3:45",
     "extraartists": [
       {"name": "Perrin Vale (7)", "anv": "P. Vale", "join": "", "role": " Bass ", "tracks": ""},
       {"name": "Nobody Credited", "anv": "", "join": "", "role": "  ", "tracks": ""}
     ]},
    {"position": "A2", "type_": "track", "title": "Drift", "duration": "1:02:03",
     "artists": [{"name": "Guest Choir", "anv": "", "join": "", "role": "", "tracks": ""}]},
    {"position": "B", "type_": "index", "title": "Harbour Suite", "duration": "",
     "artists": [{"name": "Harbour Ensemble (12)", "anv": "", "join": "", "role": "", "tracks": ""}],
     "sub_tracks": [
       {"position": "B1a", "type_": "track", "title": "Moorings", "duration": "3:60"},
       {"position": "B1b", "type_": "track", "title": "Ebb", "duration": "75:00",
        "artists": [{"name": "Solo Voice", "anv": "", "join": "", "role": "", "tracks": ""}]}
     ]},
    {"position": "C1", "type_": "track", "title": "Lantern Song", "duration": " 4:05 "},
    {"position": "C2", "type_": "index", "title": "Empty Index", "duration": "2:00"},
    {"position": "D1", "type_": "track", "title": "Last Light", "duration": "0:00"},
    {"position": "D2", "type_": "track", "title": "Coda", "duration": "", "artists": []}
  ],
  "extraartists": [
    {"name": "Ada Morrow (2)", "anv": "", "join": "", "role": "Producer", "tracks": ""},
    {"name": "Ilse Quint", "anv": "I. Quint", "join": "", "role": " Engineer ", "tracks": " A1 to B1b "},
    {"name": "No Role", "anv": "", "join": "", "role": "", "tracks": "A1"}
  ],
  "images": [
    {"type": "secondary", "uri": "https://i.discogs.com/back.jpg", "resource_url": "x",
     "uri150": "y", "width": 600, "height": 600},
    {"type": "secondary", "uri": "", "width": 10, "height": 10},
    {"type": "primary", "uri": "https://i.discogs.com/front.jpg", "width": 1200, "height": 1190},
    {"type": "Primary", "uri": "https://i.discogs.com/other.jpg"}
  ],
  "thumb": "",
  "estimated_weight": 460,
  "blocked_from_sale": false
})json";

Release two_disc_release() {
    auto raw = parse_release_json(kTwoDiscAnswer);
    if (!raw) ADD_FAILURE() << raw.error().message();
    return release_from_json(std::move(*raw));
}

TEST(Release, BuildsTheModelFromARealisticAnswer) {
    const Release release = two_disc_release();
    EXPECT_EQ(release.id, 4815162U);
    // The answer has a master_id of 0, which counts as having no master, not as a master with that
    // number.
    EXPECT_EQ(release.master_id, std::nullopt);
    EXPECT_EQ(release.title, "Saltwater Hours");
    // This agrees with the artists array: number suffixes such as (2) are dropped, the third
    // artist appears under the variation given in anv, and the blank anv of the second one does
    // not replace the name. The comma sits right after a name, the ampersand between spaces.
    EXPECT_EQ(release.artist, "Marrow Quintet, Ines Calloway & T. Renn");
    EXPECT_EQ(release.year, 1978U);
    // The date stays text, since day 00 could not be held as a calendar date.
    EXPECT_EQ(release.released, "1978-05-00");
    EXPECT_EQ(release.country, std::nullopt);
    // The first two labels differ only in the (3) suffix and in outer spaces, so they become equal
    // and one is left. The Tideline rows with "none" and "" both end up without a catalogue number
    // and merge too. "None" with a capital is kept as a real value, because the comparison minds
    // upper and lower case.
    EXPECT_EQ(release.labels, (std::vector<ReleaseLabel>{{"Lanternfish Records", "LF 2001"},
                                                         {"Tideline", std::nullopt},
                                                         {"Tideline", "None"}}));
    // A quantity is shown from 2 upwards, so "x" and "0" add no prefix. The free text is trimmed
    // but descriptions are not, which is why two spaces stand before 7".
    EXPECT_EQ(release.formats, (std::vector<std::string>{"2×Vinyl, LP, Album, Gatefold", "Poster",
                                                         "Flexi-disc,  7\""}));
    EXPECT_EQ(release.genres, (std::vector<std::string>{"Jazz", "Folk, World, & Country"}));
    EXPECT_EQ(release.styles, (std::vector<std::string>{"Modal"}));
    // The spaced and the unspaced barcode reduce to the same digits, so one remains. The entry
    // typed "barcode" in lower case is not picked up, nor is the matrix entry, and n/a has no
    // digits to keep.
    EXPECT_EQ(release.barcodes, (std::vector<std::string>{"5012345678900"}));
    // The primary image comes first although it is third in the answer; the others keep their
    // order, and the entry with an empty address is dropped. "Primary" with a capital does not set
    // the flag, and missing sizes stay unset instead of becoming 0.
    EXPECT_EQ(release.images,
              (std::vector<ReleaseImage>{{"https://i.discogs.com/front.jpg", 1200, 1190, true},
                                         {"https://i.discogs.com/back.jpg", 600, 600, false},
                                         {"https://i.discogs.com/other.jpg", {}, {}, false}}));
    // The credit without a role is dropped. Roles and track ranges are trimmed, and an empty range
    // becomes nullopt.
    EXPECT_EQ(release.credits, (std::vector<Credit>{{"Ada Morrow", "Producer", std::nullopt},
                                                    {"I. Quint", "Engineer", "A1 to B1b"}}));
    EXPECT_EQ(release.url,
              "https://www.discogs.com/release/4815162-Marrow-Quintet-Saltwater-Hours");
}

TEST(Release, FlattensTheTracklist) {
    const Release release = two_disc_release();
    struct Expected {
        std::string position;
        std::string title;
        std::optional<std::string> artist;
        std::optional<seconds> duration;
    };
    // The heading yields no track. Index B gives way to its sub_tracks: the first inherits the
    // artist of the index, the second keeps its own. Index C2 has no sub_tracks and vanishes, in
    // spite of its 2:00. Lengths add up as 3 * 60 + 45 = 225 and 3600 + 2 * 60 + 3 = 3723. 3:60 is
    // rejected, but 75:00 is accepted, as minutes may pass 59 when no hours are given. 0:00 is a
    // known length of zero, unlike an empty text.
    const Expected expected[] = {
        {"A1", "Low Water", std::nullopt, seconds(225)},
        {"A2", "Drift", "Guest Choir", seconds(3723)},
        {"B1a", "Moorings", "Harbour Ensemble", std::nullopt},
        {"B1b", "Ebb", "Solo Voice", seconds(4500)},
        {"C1", "Lantern Song", std::nullopt, seconds(245)},
        {"D1", "Last Light", std::nullopt, seconds(0)},
        {"D2", "Coda", std::nullopt, std::nullopt},
    };
    // Has to stop the test on a mismatch, because the loop counts by the release's tracks and uses
    // the same index for expected.
    ASSERT_EQ(release.tracks.size(), std::size(expected));
    for (std::size_t i = 0; i < release.tracks.size(); ++i) {
        SCOPED_TRACE(expected[i].position);
        const Track& track = release.tracks[i];
        EXPECT_EQ(track.position, expected[i].position);
        EXPECT_EQ(track.title, expected[i].title);
        EXPECT_EQ(track.artist, expected[i].artist);
        EXPECT_EQ(track.duration, expected[i].duration);
        // The source is present exactly when a duration is, so the rejected 3:60 leaves both
        // empty.
        EXPECT_EQ(track.duration_source,
                  expected[i].duration ? std::optional(DurationSource::Discogs) : std::nullopt);
    }
    // A1 lists two credits in the answer; the one whose role is just spaces is left out. The
    // credited name comes from anv.
    EXPECT_EQ(release.tracks[0].credits, (std::vector<Credit>{{"P. Vale", "Bass", std::nullopt}}));
    EXPECT_TRUE(release.tracks[1].credits.empty());
}

TEST(Release, LaysOutTheTwoDiscAnswer) {
    const Layout layout = build_layout(two_disc_release());
    // The size checks here and below end the test before a missing disc or side could be indexed.
    ASSERT_EQ(layout.discs.size(), 2U);
    const LayoutDisc& first = layout.discs[0];
    const LayoutDisc& second = layout.discs[1];
    ASSERT_EQ(first.sides.size(), 2U);
    ASSERT_EQ(second.sides.size(), 2U);
    EXPECT_EQ(first.sides[0].name, "A");
    EXPECT_EQ(first.sides[0].duration, seconds(225 + 3723));
    EXPECT_EQ(first.sides[1].name, "B");
    EXPECT_EQ(first.sides[1].duration, std::nullopt);  // Moorings lists an impossible 3:60
    // The values are index, disc and number. Flattening put B1a and B1b at indexes 2 and 3, and
    // with two tracks on side A before them they become numbers 3 and 4 of disc 1.
    EXPECT_EQ(first.sides[1].tracks, (std::vector<LayoutTrack>{{2, 1, 3}, {3, 1, 4}}));
    EXPECT_EQ(second.sides[0].name, "C");
    EXPECT_EQ(second.sides[0].duration, seconds(245));
    EXPECT_EQ(second.sides[1].name, "D");
    // C1 is number 1 on disc 2, so D1, at index 5 of the release, continues with number 2.
    EXPECT_EQ(second.sides[1].tracks, (std::vector<LayoutTrack>{{5, 2, 2}, {6, 2, 3}}));
    EXPECT_EQ(second.sides[1].duration, std::nullopt);  // Coda lists no length
}

TEST(Release, FallsBackOnTheSiteAddressAndVariousArtists) {
    // The outer track has sub_tracks, so it is replaced by Inner even though its type_ says
    // "track" and not "index".
    auto raw = parse_release_json(
        R"json({"id": 77, "uri": "", "master_id": 9, "year": 0, "country": "DE",
            "artists": [{"name": "Various"}], "tracklist": [{"type_": "track", "sub_tracks": [
              {"position": "1", "type_": "track", "title": "Inner"}]}]})json");
    ASSERT_TRUE(raw) << raw.error().message();
    const Release release = release_from_json(std::move(*raw));
    // With an empty uri the address is built from the id, in the same form that release_url gives.
    EXPECT_EQ(release.url, "https://www.discogs.com/release/77");
    EXPECT_EQ(release.artist, "Various Artists");
    EXPECT_EQ(release.master_id, 9U);
    // Year 0 counts as unknown, as an empty country does in the large answer.
    EXPECT_EQ(release.year, std::nullopt);
    EXPECT_EQ(release.country, "DE");
    ASSERT_EQ(release.tracks.size(), 1U);
    EXPECT_EQ(release.tracks[0].title, "Inner");
    // The artist of the release is not copied down; a track has one only if it or its parent entry
    // lists it.
    EXPECT_EQ(release.tracks[0].artist, std::nullopt);

    // A name that is already spelled out must come back unchanged, not as "Various Artists
    // Artists".
    RawArtist already{"Various Artists", "", "", "", ""};
    EXPECT_EQ(join_artists(std::span(&already, 1)), "Various Artists");
}

TEST(Release, StripsOnlyNumberSuffixes) {
    // After outer spaces are trimmed, the name must end in a space, an opening bracket, digits and
    // a closing bracket. Just one space goes with the suffix, so "Marrow  (3)", which has two,
    // keeps the other. "(2)(3)", "(2)" and "Marrow(2)" stay whole because no space comes before
    // the last opening bracket, and "(UK)" and "()" because they hold no digits.
    const std::pair<std::string, std::string> rows[] = {
        {"Marrow Quintet (2)", "Marrow Quintet"},
        {"  Marrow Quintet (12)  ", "Marrow Quintet"},
        {"Marrow  (3)", "Marrow "},
        {"Marrow (UK)", "Marrow (UK)"},
        {"Marrow ()", "Marrow ()"},
        {"Marrow (2) Live", "Marrow (2) Live"},
        {"Marrow (2)(3)", "Marrow (2)(3)"},
        {"(2)", "(2)"},
        {"Marrow(2)", "Marrow(2)"},
        {"Marrow (2", "Marrow (2"},
        {"", ""},
    };
    for (const auto& [name, stripped] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(strip_artist_number(name), stripped);
    }
}

TEST(Release, JoinsArtistsWithTheirJoinPhrases) {
    // The second text in each entry is the name variation, the third the phrase that links it to
    // the next artist.
    std::vector<RawArtist> artists = {
        {"A", "", ",", "", ""}, {"B", "", " & ", "", ""}, {"C (4)", "", "feat.", "", ""}};
    // The padded " & " is trimmed and set between single spaces. The "feat." of the last artist
    // has nothing to link to and is left out.
    EXPECT_EQ(join_artists(artists), "A, B & C");
    // An empty phrase falls back on a comma. Adding a fourth artist brings the "feat." of the
    // third into use, while the phrase of the new last one is dropped in turn.
    artists[0].join = "";
    artists[1].join = "Vs.";
    artists.push_back({"D", "Dee", "ignored", "", ""});
    EXPECT_EQ(join_artists(artists), "A, B Vs. C feat. Dee");
    EXPECT_EQ(join_artists({}), "");
}

TEST(Release, DescribesFormats) {
    // The quantity has to parse as a whole number. A leading space or a word makes it fail, while
    // "+3" passes and is printed as 3. 4294967296 is one more than 32 unsigned bits can hold, so
    // it adds no prefix either. A text of nothing but spaces is skipped instead of leaving a
    // trailing comma, and descriptions keep their spaces.
    const std::pair<RawFormat, std::string> rows[] = {
        {{"Vinyl", "2", {"LP", "Album"}, "Gatefold"}, "2×Vinyl, LP, Album, Gatefold"},
        {{"Vinyl", "1", {"LP"}, std::nullopt}, "Vinyl, LP"},
        {{"Vinyl", "0", {}, std::nullopt}, "Vinyl"},
        {{"Vinyl", "", {}, "  "}, "Vinyl"},
        {{"Vinyl", "two", {}, std::nullopt}, "Vinyl"},
        {{"Vinyl", " 2", {}, std::nullopt}, "Vinyl"},
        {{"Vinyl", "+3", {}, std::nullopt}, "3×Vinyl"},
        {{"Vinyl", "4294967296", {}, std::nullopt}, "Vinyl"},
        {{"Box Set", std::nullopt, {" Limited "}, std::nullopt}, "Box Set,  Limited "},
    };
    for (const auto& [format, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describe_format(format), text);
    }
}

TEST(Release, ParsesListedDurations) {
    // A length has two or three fields of digits, and the fields after the first stay below 60.
    // White space is accepted around the text but not inside it, and an empty field, as in
    // "3:45:", rejects the whole. In the next to last row the minutes times 60 give
    // 18446744073709551600, which fits 64 unsigned bits but not the signed count of seconds. The
    // last row's minutes exceed even the unsigned range.
    const std::pair<std::string, std::optional<seconds>> rows[] = {
        {"3:45", seconds(225)},
        {"1:02:03", seconds(3723)},
        {"75:00", seconds(4500)},
        {" 3:45\t", seconds(225)},
        {"0:00", seconds(0)},
        {"03:07", seconds(187)},
        {"3:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"3:45:", std::nullopt},
        {":3:45", std::nullopt},
        {"345", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"3:4a", std::nullopt},
        {"3:-4", std::nullopt},
        {"3: 45", std::nullopt},
        {"", std::nullopt},
        {"307445734561825860:00", std::nullopt},
        {"18446744073709551616:00", std::nullopt},
    };
    for (const auto& [text, duration] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_duration(text), duration);
    }
}

TEST(Release, FormatsTimes) {
    // Hours appear from 3600 seconds on, and minutes are then padded to two digits: 3729 = 3600 +
    // 2 * 60 + 9 gives 1:02:09. Hours are not split into days, so 360000 gives 100 of them.
    const std::pair<std::uint64_t, std::string> rows[] = {{0, "0:00"},       {59, "0:59"},
                                                          {3599, "59:59"},   {3600, "1:00:00"},
                                                          {3729, "1:02:09"}, {360000, "100:00:00"}};
    for (const auto& [secs, text] : rows) EXPECT_EQ(format_duration(secs), text);
    EXPECT_EQ(release_url(42), "https://www.discogs.com/release/42");
    EXPECT_EQ(attribution_text(42), "Data provided by Discogs. https://www.discogs.com/release/42");
    EXPECT_EQ(duration_source_name(DurationSource::MusicBrainz), "MusicBrainz");
}

TEST(Release, BuildsCandidateRows) {
    SearchResult hit{9,
                     "Marrow Quintet - Saltwater Hours",
                     1978U,
                     "UK",
                     {"Vinyl", "LP"},
                     {"Lanternfish", "Tideline"},
                     "LF 2001"};
    const CandidateMatch match{CandidateMatch::Scored{1.5}};
    Candidate both = candidate_from_release(hit, match);
    EXPECT_EQ(both.id, 9U);
    // The address comes from the id, since the hit itself carries none.
    EXPECT_EQ(both.url, "https://www.discogs.com/release/9");
    EXPECT_EQ(both.title, hit.title);
    EXPECT_EQ(both.year, 1978U);
    EXPECT_EQ(both.country, "UK");
    // A hit can name several labels, but the row shows the first, followed by the catalogue
    // number.
    EXPECT_EQ(both.label, "Lanternfish LF 2001");
    EXPECT_EQ(both.format, "Vinyl, LP");
    EXPECT_EQ(both.match, match);

    // The same hit is now stripped part by part. The label text uses what is left: the label
    // alone, nothing at all, or the catalogue number alone. With neither part it is nullopt,
    // whereas an empty format list gives an empty text.
    hit.catno.reset();
    EXPECT_EQ(candidate_from_release(hit, std::nullopt).label, "Lanternfish");
    hit.label.clear();
    EXPECT_EQ(candidate_from_release(hit, std::nullopt).label, std::nullopt);
    hit.catno = "LF 2001";
    hit.format.clear();
    Candidate catno_only = candidate_from_release(hit, std::nullopt);
    EXPECT_EQ(catno_only.label, "LF 2001");
    EXPECT_EQ(catno_only.format, "");
    EXPECT_EQ(catno_only.match, std::nullopt);
}

}  // namespace
}  // namespace sondrel
