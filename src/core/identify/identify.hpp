#pragma once
// Finding the Discogs release a set of recordings holds: from a reference at once, or by a search
// (typed, or guessed from the saved cuts and the names) whose first ten hits are fetched and ranked
// by how closely their listed side lengths fit the recorded sides.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/analysis/file_analysis.hpp"
#include "core/discogs/client.hpp"
#include "core/identify/identify_error.hpp"
#include "core/identify/name_guess.hpp"
#include "core/identify/release_ref.hpp"
#include "core/progress/progress.hpp"
#include "core/release/release.hpp"
#include "core/release/release_from_discogs.hpp"

namespace sondrel {

// How many hits of a search are fetched and compared.
inline constexpr std::size_t kFetchedHits = 10;
// The clear best match: at most this far off per side...
inline constexpr double kAutoPickMaxSecs = 10.0;
// ...and more than this ahead of every other scored candidate.
inline constexpr double kAutoPickMarginSecs = 3.0;

struct SearchQuery {
    SearchCriteria criteria;
    std::string label;  // “text”, barcode 123, cat# “ABC 1”, “text” (from the file names)
    bool operator==(const SearchQuery&) const = default;
};

// The label a typed search is shown with.
std::string search_label(const SearchCriteria& criteria);

// Why a release was taken without asking.
struct FoundVia {
    struct Given {
        bool operator==(const Given&) const = default;
    };
    struct SavedCuts {
        std::string file_name;  // of the saved-cuts file whose release ID was used
        bool operator==(const SavedCuts&) const = default;
    };
    struct OnlyMatch {
        bool operator==(const OnlyMatch&) const = default;
    };
    struct IdAfterEmptySearch {
        bool operator==(const IdAfterEmptySearch&) const = default;
    };
    std::variant<Given, SavedCuts, OnlyMatch, IdAfterEmptySearch> value;
    bool operator==(const FoundVia&) const = default;
};

struct Identified {
    struct Found {
        Release release;
        FoundVia via;
        bool operator==(const Found&) const = default;
    };
    struct Candidates {
        std::vector<Candidate> candidates;      // best first
        std::vector<Release> releases;          // every release fetched, in fetch order
        std::optional<std::size_t> auto_index;  // always 0 when set: the clear best match
        bool operator==(const Candidates&) const = default;
    };
    std::variant<Found, Candidates> value;
    bool operator==(const Identified&) const = default;
};

// The release named by the saved cuts of the recordings, with that file's name.
struct SavedRelease {
    std::uint64_t release_id = 0;
    std::string file_name;
};
// Looks up the valid saved cuts of exactly these recordings; none when there are none. The saved
// cuts belong to the review, which identification may not reach, so the caller supplies this.
using SavedCutsLookup =
    std::function<std::optional<SavedRelease>(std::span<const std::filesystem::path> paths)>;

// `loaded` is null when no recordings are loaded. Reports "searching", "fetching" and every wait
// before a retry ("waiting"); asks the sink before every fetch of a search hit whether to stop, and
// a cancel also ends the request under way.
std::expected<Identified, IdentifyError> identify(const DiscogsClient& client,
                                                  const IdentifySource& source,
                                                  const LoadedRecordings* loaded,
                                                  ProgressSink& sink,
                                                  const SavedCutsLookup& saved_cuts);

struct SearchFetch {
    std::vector<SearchResult> hits;  // all of them
    std::vector<Release> releases;   // of the first ten hits, those still on Discogs, in order
};

// One search and the fetch of its first ten hits; a hit gone from Discogs is skipped.
std::expected<SearchFetch, DiscogsError> search_and_fetch(const DiscogsClient& client,
                                                          const SearchQuery& query,
                                                          ProgressSink& sink);

std::optional<SearchQuery> guess_query(const SearchGuess& guess);
std::vector<SearchQuery> guess_queries(std::span<const SearchGuess> guesses);

using ScoredRelease = std::pair<Release, CandidateMatch>;

// Each release with how it fits the recordings, in the same order.
std::vector<ScoredRelease> score_candidates(std::vector<Release> releases,
                                            const LoadedRecordings& loaded);

// Closest fit first; unscored ones after, ties in the order given.
void rank_candidates(std::vector<ScoredRelease>& scored);

std::vector<Candidate> candidates_scored(std::span<const ScoredRelease> ranked,
                                         std::span<const SearchResult> hits);
std::vector<Candidate> candidates_unscored(std::span<const SearchResult> hits,
                                           std::span<const Release> releases);

// 0 when the first ranked release fits within 10 s per side and no other scored one comes within
// 3 s of it; none otherwise.
std::optional<std::size_t> clear_best_match(std::span<const ScoredRelease> ranked);

}  // namespace sondrel
