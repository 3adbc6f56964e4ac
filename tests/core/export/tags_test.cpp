/*
 * Checks how a release and one of its tracks turn into an ordered tag list, which credits reach a
 * track, and which tag a role becomes. Tests that need a release change their own fresh
 * sample_release(), so nothing passes between them. The release's track positions also decide what
 * a range such as "A1 to A3" covers. Expected lists are compared whole, so a change of order fails
 * like a wrong value.
 */
#include "core/export/tags.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

Track track(std::string position, std::string title,
            std::optional<std::string> artist = std::nullopt, std::vector<Credit> credits = {}) {
    Track t;
    t.position = std::move(position);
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.credits = std::move(credits);
    return t;
}

Release sample_release() {
    Release r;
    r.id = 123;
    r.master_id = 45;
    r.title = "Record";
    r.artist = "Band";
    r.year = 1979;
    r.country = "UK";
    r.labels = {{"Label", "  "}, {"Other", "O-1"}};
    r.genres = {"Rock", "Pop", "Rock"};
    r.styles = {"Dub"};
    r.tracks = {track("A1", "One"), track("A2", "Two", "Guest"), track("A3", "Three"),
                track("B1", "Four"), track("B2", "Five")};
    // The comma splits the first role text into PRODUCER and MIXER for the same name. Design has
    // no tag of its own, so it goes out as DISCOGS_CREDIT with its brackets kept. No track here
    // has position Z9, so the last credit yields nothing.
    r.credits = {{"Prod", "Producer [Co-producer], Mixed By", std::nullopt},
                 {"Designer", "Design [Cover]", std::nullopt},
                 {"Remixer", "REMIX", "A1 to A3, B2"},
                 {"Nobody", "Engineer", "A1 to Z9"}};
    return r;
}

TEST(VorbisComments, ListsTagsInOrder) {
    Release release = sample_release();
    // This track is not an element of release.tracks, so the credit for "A1 to A3, B2" has to find
    // it by its position text. Its own credits come out ahead of the release's: COMPOSER precedes
    // PRODUCER.
    Track own =
        track("B2", "Five", "Band",
              {{"Writer", "Written-By", std::nullopt}, {"Writer", "Music By", std::nullopt}});
    TagList tags = vorbis_comments(release, &own, {5, 6, 1, 2});
    TagList expected = {
        {"TITLE", "Five"},
        {"ARTIST", "Band"},  // the same name as the album artist, still its own tag
        {"ALBUMARTIST", "Band"},
        {"ALBUM", "Record"},
        {"TRACKNUMBER", "5"},
        {"TRACKTOTAL", "6"},
        {"DISCNUMBER", "1"},
        {"DISCTOTAL", "2"},
        {"DATE", "1979"},
        {"GENRE", "Rock"},  // a genre listed twice is one entry
        {"GENRE", "Pop"},
        {"STYLE", "Dub"},
        {"LABEL", "Label"},  // the catalogue number of two spaces gives none
        {"RELEASECOUNTRY", "UK"},
        {"DISCOGS_RELEASE_ID", "123"},
        {"DISCOGS_MASTER_ID", "45"},
        {"COMPOSER", "Writer"},  // both roles give the same pair once
        {"PRODUCER", "Prod"},
        {"MIXER", "Prod"},
        {"DISCOGS_CREDIT", "Design [Cover]: Designer"},
        {"REMIXER", "Remixer"},
    };
    EXPECT_EQ(tags, expected);
}

TEST(VorbisComments, TagsHiddenAudioFromTheRelease) {
    Release release = sample_release();
    release.year.reset();
    release.master_id.reset();
    release.country.reset();
    release.labels = {{"Label", "CAT 1"}};
    // With no track, the title falls back to "Untitled", the artist to the release's, and the
    // remixer tied to positions drops out. The 7 of 7 comes from the numbers passed in; the
    // release lists five tracks.
    TagList tags = vorbis_comments(release, nullptr, {7, 7, 1, 1});
    TagList expected = {
        {"TITLE", "Untitled"},
        {"ARTIST", "Band"},
        {"ALBUMARTIST", "Band"},
        {"ALBUM", "Record"},
        {"TRACKNUMBER", "7"},
        {"TRACKTOTAL", "7"},
        {"DISCNUMBER", "1"},
        {"DISCTOTAL", "1"},
        {"GENRE", "Rock"},
        {"GENRE", "Pop"},
        {"STYLE", "Dub"},
        {"LABEL", "Label"},
        {"CATALOGNUMBER", "CAT 1"},
        {"DISCOGS_RELEASE_ID", "123"},
        {"PRODUCER", "Prod"},
        {"MIXER", "Prod"},
        {"DISCOGS_CREDIT", "Design [Cover]: Designer"},
    };
    EXPECT_EQ(tags, expected);
}

TEST(VorbisComments, TakesTheTracksOwnArtist) {
    Release release = sample_release();
    TagList tags = vorbis_comments(release, &release.tracks[1], {2, 5, 1, 1});
    EXPECT_EQ(tags[1], (Tag{"ARTIST", "Guest"}));
    EXPECT_EQ(tags[2], (Tag{"ALBUMARTIST", "Band"}));
}

TEST(CreditApplies, FollowsPositionsAndRanges) {
    Release release = sample_release();
    struct Row {
        std::string tracks;
        std::string position;
        bool applies;
    };
    // A range needs both ends among the release's positions: "A1 to Z9" does not even cover A1. A
    // backwards range covers nothing, and case and outer blanks don't count.
    const Row rows[] = {
        {"A1 to A3, B2", "A1", true},  {"A1 to A3, B2", "A2", true}, {"A1 to A3, B2", "A3", true},
        {"A1 to A3, B2", "B1", false}, {"A1 to A3, B2", "B2", true}, {"a1 to a3", "A2", true},
        {"A1 to Z9", "A1", false},     {"A1 to Z9", "A2", false},    {" b1 ", "B1", true},
        {"A3 to A1", "A2", false},     {"B1", "b1", true},           {"B1", "C1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tracks + " / " + row.position);
        Credit credit{"X", "Remix", row.tracks};
        Track t = track(row.position, "T");
        EXPECT_EQ(credit_applies(release, credit, &t), row.applies);
    }
    // Without positions a credit covers the whole release, hidden audio included; with positions
    // it needs a track to compare.
    EXPECT_TRUE(credit_applies(release, {"X", "Remix", std::nullopt}, nullptr));
    EXPECT_FALSE(credit_applies(release, {"X", "Remix", "A1"}, nullptr));
}

TEST(RoleTag, ReadsRolesWithoutBracketsOrCase) {
    EXPECT_EQ(role_tag("REMIX"), "REMIXER");
    EXPECT_EQ(role_tag("Producer [Co-producer]"), "PRODUCER");
    EXPECT_EQ(role_tag(" Recording Engineer "), "ENGINEER");
    EXPECT_EQ(role_tag("Lyrics By"), "LYRICIST");
    EXPECT_EQ(role_tag("Arranged By [Strings]"), "ARRANGER");
    EXPECT_EQ(role_tag("Conductor"), "CONDUCTOR");
    // The whole role must match once brackets, case and outer blanks are gone, so "Producer Extra"
    // gets no tag.
    EXPECT_EQ(role_tag("Design"), std::nullopt);
    EXPECT_EQ(role_tag("Producer Extra"), std::nullopt);
}

}  // namespace
}  // namespace sondrel
