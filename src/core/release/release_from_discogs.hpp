#pragma once
// Building our release from the Discogs answers, kept apart so the release model carries no JSON.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/discogs/records.hpp"
#include "core/release/release.hpp"

namespace sondrel {

// Builds the release from its answer. Never fails: malformed values become absent ones.
Release release_from_json(RawRelease raw);

// The candidate-list row of a search hit; never fails.
Candidate candidate_from_release(const SearchResult& hit, std::optional<CandidateMatch> match);

// The pieces of release_from_json, open for tests and other callers.
std::string join_artists(std::span<const RawArtist> artists);  // "A, B & C"
std::string describe_format(const RawFormat& format);
std::vector<Credit> collect_credits(std::span<const RawArtist> artists);
void flatten_tracklist(const RawTrack& entry, std::span<const RawArtist> inherited_artists,
                       std::vector<Track>& out);

}  // namespace sondrel
