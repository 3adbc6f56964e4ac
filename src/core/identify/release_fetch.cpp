/*
 * Gets a release or its first image through the Discogs client and turns the answer into the
 * program's own types. A failed request ends the work at once; its error is passed on unchanged
 * for a release and as a sentence for a cover.
 */
#include "core/identify/release_fetch.hpp"

#include <array>
#include <string_view>

namespace sondrel {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegStart("\xFF\xD8\xFF", 3);

}  // namespace

std::expected<Release, DiscogsError> fetch_release(const DiscogsClient& client, std::uint64_t id,
                                                   RequestControl& control) {
    auto raw = client.raw_release(id, control);
    if (!raw) return std::unexpected(std::move(raw).error());
    return release_from_json(std::move(*raw));
}

std::expected<CoverArt, std::string> fetch_cover_art(const DiscogsClient& client,
                                                     const Release& release,
                                                     RequestControl& control) {
    if (release.images.empty()) return std::unexpected("Discogs has no image for this release");
    auto bytes = client.image(release.images.front().uri, control);
    if (!bytes) return std::unexpected("couldn't download it: " + bytes.error().message());
    CoverArt cover;
    // The leading bytes alone decide the type, not the ending of the image's address. For a JPEG,
    // is_png keeps its default, and bytes matching neither signature are refused before anything
    // is copied.
    if (bytes->starts_with(kPngSignature)) {
        cover.is_png = true;
    } else if (!bytes->starts_with(kJpegStart)) {
        return std::unexpected("the Discogs image isn't a JPEG or PNG");
    }
    cover.bytes.assign(bytes->begin(), bytes->end());
    return cover;
}

}  // namespace sondrel
