#pragma once
// A release fetched from Discogs as our own model, and the cover art of a release.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "core/discogs/client.hpp"
#include "core/release/release.hpp"
#include "core/release/release_from_discogs.hpp"
#include "core/util/cover_art.hpp"

namespace sondrel {

// The release answer (from the cache when fresh) turned into the release model.
std::expected<Release, DiscogsError> fetch_release(const DiscogsClient& client, std::uint64_t id,
                                                   RequestControl& control = no_request_control());

// The release's first image as a JPEG or PNG cover, or why there is none: "Discogs has no image
// for this release", "couldn't download it: {}", "the Discogs image isn't a JPEG or PNG".
std::expected<CoverArt, std::string> fetch_cover_art(
    const DiscogsClient& client, const Release& release,
    RequestControl& control = no_request_control());

}  // namespace sondrel
