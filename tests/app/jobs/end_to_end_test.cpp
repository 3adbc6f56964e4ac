// The whole road without a window: two sox-made sides chosen, read, identified by ID on the fake
// Discogs server, analysed, accepted and written as FLAC, each file checked by flac and metaflac.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "../state/app_fixture.hpp"
#include "app/jobs/tasks.hpp"
#include "app/page_schema.hpp"
#include "app/records/argument_record.hpp"
#include "support/album_fixture.hpp"
#include "support/fake_discogs.hpp"
#include "support/run.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Equal to the release's year, so 1979 stands twice in the expected release line: once as the year
// and once as the ID.
constexpr std::uint64_t kReleaseId = 1979;

// Sides A and B of the test album, listed as Discogs lists them.
test::FakeRelease two_sided(const std::string& cover_url) {
    test::FakeRelease release;
    release.id = kReleaseId;
    release.title = "Two Sides";
    release.artist = "The Testers";
    release.year = 1979;
    release.images = {cover_url};
    for (std::size_t s = 0; s < 2; ++s) {
        const test::AlbumSide& side = test::album_sides()[s];
        for (std::size_t i = 0; i < side.track_secs.size(); ++i) {
            // The pause after a track counts towards its listed length, and a track without an
            // entry in gap_secs gets none. A track of 61.6 s with a gap of 2 s makes 63.6 s,
            // rounds to 64 and is listed as "1:04".
            const double gap = i < side.gap_secs.size() ? side.gap_secs[i] : 0.0;
            const long secs = std::lround(side.track_secs[i] + gap);
            release.tracks.push_back({fmt::format("{}{}", side.letter, i + 1),
                                      fmt::format("Song {}{}", side.letter, i + 1),
                                      fmt::format("{}:{:02}", secs / 60, secs % 60)});
        }
    }
    return release;
}

// Returns metaflac's output as printed, "NAME=value" with its newline, which is why the expected
// texts end in "\n".
std::string tag(const std::string& name, const std::string& file) {
    return test::run_ok({"metaflac", "--show-tag=" + name, file});
}

// Compares the start of each message, so a caller pins the leading fields and leaves the rest
// open. The fields must come in the order in which the message writes them.
bool has_step(const std::vector<std::string>& messages, const std::string& start) {
    for (const std::string& message : messages)
        if (message.starts_with(start)) return true;
    return false;
}

TEST(EndToEnd, TwoSidesBecomeVerifiedTaggedFlacTracks) {
    test::FakeDiscogs discogs;
    // The image is served first because the release has to list the URL that this returns.
    const std::string cover = discogs.serve_jpeg("cover.jpg", test::jpeg_bytes(300, 300));
    const test::FakeRelease listed = two_sided(cover);
    discogs.serve_release(kReleaseId, test::release_json(listed));
    test::AppFixture fixture(discogs.base_url());
    AppHolder& holder = fixture.holder();
    App& app = fixture.app();

    test::AlbumMaker maker(fixture.dir().path());
    const std::vector<fs::path> sides = {maker.side(test::album_sides()[0]),
                                         maker.side(test::album_sides()[1])};
    // The read below takes its files from the App, so they must be set before it. The rows come
    // back in this order, side A first.
    auto files = app.set_files(sides);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->files.size(), 2u);

    auto channel = std::make_shared<test::MessageLog>();
    auto read = load_recordings_task(holder, 1, channel);
    ASSERT_TRUE(read) << read.error();
    const Json rows = Json::parse(*read);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "side_A.wav");
    EXPECT_EQ(rows[1]["container"], "WAV");
    EXPECT_TRUE(has_step(channel->messages(), "{\"step\":\"reading\",\"file\":0,\"of\":2,"));

    auto found = find_release_task(holder, 1, {"release", std::to_string(kReleaseId)}, channel);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(Json::parse(*found)["release"]["line"],
              "The Testers \u2013 Two Sides \u00b7 1979 \u00b7 Discogs 1979");

    // Comes after both the read and the lookup, since the review sets the recordings against the
    // listed sides. No side missing means that the two files cover A and B.
    auto analysed = app.open_review(false);
    ASSERT_TRUE(analysed) << analysed.error();
    EXPECT_EQ(analysed->missing_sides, 0u);
    ASSERT_EQ(analysed->review.sides.size(), 2u);
    auto view = app.apply_review_action(*decode_record<ActionDto>("{\"kind\":\"accept\"}"));
    ASSERT_TRUE(view) << view.error();
    // Accepting may lead to a question instead of the write. It is answered with one yes, and any
    // outcome but "write" after that ends the test.
    if (view->outcome != "write")
        view = app.apply_review_action(*decode_record<ActionDto>("{\"kind\":\"yes\"}"));
    ASSERT_TRUE(view) << view.error();
    ASSERT_EQ(view->outcome, "write");

    WriteOptions options;
    options.out_dir = (fixture.dir() / "out").string();
    auto written = write_tracks_task(holder, 1, options, channel);
    ASSERT_TRUE(written) << written.error();
    const Json summary = Json::parse(*written);
    EXPECT_EQ(summary["cover"], "Cover art embedded and saved");
    EXPECT_EQ(summary["covers"].size(), 1u);
    EXPECT_TRUE(summary["normalized"].is_null());
    EXPECT_EQ(summary["attribution"], attribution_text(kReleaseId));
    // Asserted rather than expected, because the loop below indexes the written tracks by the
    // listed ones.
    ASSERT_EQ(summary["tracks"].size(), listed.tracks.size());
    for (std::size_t i = 0; i < listed.tracks.size(); ++i) {
        const std::string path = summary["tracks"][i]["path"];
        SCOPED_TRACE(path);
        EXPECT_TRUE(path.ends_with(".flac"));
        // With -t flac decodes the whole file and checks it without writing any output, so a
        // damaged stream fails here even when its tags are right.
        test::run_ok({"flac", "-t", "-s", path});
        EXPECT_EQ(tag("TITLE", path), "TITLE=" + listed.tracks[i].title + "\n");
        EXPECT_EQ(tag("ALBUM", path), "ALBUM=Two Sides\n");
        EXPECT_EQ(tag("ARTIST", path), "ARTIST=The Testers\n");
        EXPECT_NE(test::run_ok({"metaflac", "--list", "--block-type=PICTURE", path}), "");
    }
    EXPECT_TRUE(has_step(channel->messages(), "{\"step\":\"writing\",\"track\":"));

    // The written review is closed; another write needs another acceptance.
    EXPECT_FALSE(app.review_open());
    // Same holder, options and channel as the write that succeeded, so the refusal can only come
    // from the review having been used up.
    EXPECT_EQ(write_tracks_task(holder, 1, options, channel).error(),
              "accept the review first (Enter)");
}

}  // namespace
}  // namespace sondrel
