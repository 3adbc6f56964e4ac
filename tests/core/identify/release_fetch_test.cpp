/*
 * Runs release and cover fetching over HTTP against fake servers, one for the API and one for
 * images. A Harness owns both servers and a cache directory and builds clients from them. The
 * release test goes from served JSON to the model; the cover tests start from a hand-built
 * Release, so they need no API answer, and compare either the downloaded bytes or the exact reason
 * for failure.
 */
#include "core/identify/release_fetch.hpp"

#include <gtest/gtest.h>

#include "core/export/picture.hpp"
#include "support/fake_discogs.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace release_fetch_test {

using test::FakeDiscogs;
using test::FakeReply;

// Images live on another host than the API, as Discogs's do.
struct Harness {
    FakeDiscogs server;
    FakeDiscogs images;
    test::TempDir dir;
    // Each call makes a new client over the same server and cache directory, which belong to the
    // harness, so the harness has to outlive the client. The token is set so that a test can show
    // it stays away from the image host, and the zero interval keeps requests from being spaced
    // out.
    DiscogsClient client() const {
        ClientSettings settings;
        settings.base_url = server.base_url();
        settings.token = "t";
        settings.cache = DiscogsCache(dir.path(), std::chrono::hours(6));
        settings.min_interval = std::chrono::nanoseconds(0);
        return DiscogsClient(std::move(settings));
    }
};

// The single image entry is enough for fetch_cover_art, which takes the address from the release
// it is given.
Release with_image(std::string url) {
    Release release;
    release.id = 1;
    release.images.push_back(ReleaseImage{std::move(url), 600, 600, true});
    return release;
}

TEST(FetchRelease, TurnsTheAnswerIntoTheReleaseModel) {
    Harness h;
    h.server.serve_release(5, test::release_json({.id = 5,
                                                  .title = "The Wall",
                                                  .artist = "Pink Floyd",
                                                  .tracks = {{"A1", "In the Flesh?", "3:19"}},
                                                  .images = {"http://img/1.jpg"}}));
    const auto release = fetch_release(h.client(), 5);
    ASSERT_TRUE(release) << release.error().message();
    EXPECT_EQ(release->artist, "Pink Floyd");
    ASSERT_EQ(release->tracks.size(), 1u);
    // "3:19" is 3 * 60 + 19 = 199 seconds.
    EXPECT_EQ(release->tracks[0].duration, std::chrono::seconds(199));
    EXPECT_EQ(release->images.at(0).uri, "http://img/1.jpg");
}

TEST(FetchCoverArt, TellsPngFromJpeg) {
    Harness h;
    const std::string jpeg = test::jpeg_bytes(16, 8);
    // Only the eight signature bytes are real PNG; the filler after them shows that the fetch
    // doesn't decode the picture.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    const std::string jpeg_url = h.images.serve_jpeg("a.jpg", jpeg);
    const std::string png_url = h.images.serve_jpeg("b.png", png);
    const DiscogsClient client = h.client();

    const auto cover = fetch_cover_art(client, with_image(jpeg_url));
    ASSERT_TRUE(cover) << cover.error();
    EXPECT_FALSE(cover->is_png);
    EXPECT_EQ(std::string(cover->bytes.begin(), cover->bytes.end()), jpeg);
    EXPECT_EQ(read_image_info(cover->bytes, false), (ImageInfo{16, 8, 8, 0}));

    const auto png_cover = fetch_cover_art(client, with_image(png_url));
    ASSERT_TRUE(png_cover);
    EXPECT_TRUE(png_cover->is_png);
    // Both came through the cache's image entries; a repeat costs nothing.
    EXPECT_TRUE(fetch_cover_art(client, with_image(jpeg_url)));
    EXPECT_EQ(h.images.request_count(), 2u);
    // The client has a token, yet no image request may carry it, because the images come from a
    // host other than the API's.
    for (const auto& request : h.images.requests())
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

TEST(FetchCoverArt, SaysWhyThereIsNoCover) {
    Harness h;
    const std::string html = h.images.serve_jpeg("page", "<!DOCTYPE html><html>");
    // The two bytes that open a JPEG aren't enough on their own to count as one.
    const std::string short_one = h.images.serve_jpeg("short", "\xFF\xD8");
    // Nothing is served under this name, so the download itself fails, and the reason quotes the
    // full address.
    const std::string gone = h.images.base_url() + "/images/gone.jpg";
    struct Row {
        Release release;
        std::string reason;
    };
    // The rows cover the stages in order: no image listed, a download with the wrong content, and
    // a failed download.
    const std::vector<Row> rows = {
        {Release{}, "Discogs has no image for this release"},
        {with_image(html), "the Discogs image isn't a JPEG or PNG"},
        {with_image(short_one), "the Discogs image isn't a JPEG or PNG"},
        {with_image(gone), "couldn't download it: not found on Discogs: " + gone},
    };
    const DiscogsClient client = h.client();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto cover = fetch_cover_art(client, row.release);
        ASSERT_FALSE(cover);
        EXPECT_EQ(cover.error(), row.reason);
    }
}

}  // namespace release_fetch_test
}  // namespace sondrel
