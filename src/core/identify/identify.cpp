/*
 * Turns what the user gave, a reference, a typed search or loaded recordings, into one release or
 * a list of candidates. `identify` takes a reference or saved cuts straight to a fetch; otherwise
 * it gathers queries and runs them in order until one has hits. The releases fetched for those
 * hits are scored against the recordings, ranked and joined back to their hits by ID, and `decide`
 * makes the outcome of that list. Without recordings the scoring is left out and the search order
 * stands. Failures come back as an `IdentifyError`, with Discogs errors wrapped in it.
 */
#include "core/identify/identify.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/release_fit.hpp"
#include "core/identify/release_fetch.hpp"
#include "core/identify/request_progress.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

std::string typographic_quotes(std::string_view text) {
    return fmt::format("\u201C{}\u201D", text);
}

// Mean seconds off per side, so smaller is better. A match without a score gets infinity, which
// places it behind every finite one while the stable sort keeps such matches in their given order.
double rank_key(const CandidateMatch& match) {
    if (const auto* scored = std::get_if<CandidateMatch::Scored>(&match.value))
        return scored->secs_per_side;
    return std::numeric_limits<double>::infinity();
}

const CandidateMatch::Scored* scored_of(const ScoredRelease& pair) {
    return std::get_if<CandidateMatch::Scored>(&pair.second.value);
}

bool has_release(std::span<const Release> releases, std::uint64_t id) {
    return std::ranges::any_of(releases, [&](const Release& release) { return release.id == id; });
}

// The release fetched for the text of an empty search, when that text names one.
std::expected<Identified, IdentifyError> fall_back_to_reference(const DiscogsClient& client,
                                                                const std::string& text,
                                                                std::vector<std::string> labels,
                                                                RequestControl& control) {
    // The search has already come back empty, so text that is no reference at all was just words
    // and ends as "no match". A master reference is told apart, because its message can advise the
    // user what to pick instead.
    auto id = parse_release_ref(text);
    if (!id) {
        if (id.error().kind == ReleaseRefError::Kind::Master)
            return std::unexpected(IdentifyError::bad_release_ref(std::move(id).error()));
        return std::unexpected(IdentifyError::no_match(std::move(labels)));
    }
    auto release = fetch_release(client, *id, control);
    if (!release) {
        // A well-formed ID that Discogs does not know is also just a search without a match; other
        // errors, a cancel among them, are passed on as they are.
        if (release.error().kind() == DiscogsError::Kind::NotFound)
            return std::unexpected(IdentifyError::no_match(std::move(labels)));
        return std::unexpected(IdentifyError::discogs(std::move(release).error()));
    }
    return Identified{
        Identified::Found{std::move(*release), FoundVia{FoundVia::IdAfterEmptySearch{}}}};
}

std::expected<Identified, IdentifyError> decide(std::vector<Candidate> candidates,
                                                std::vector<Release> releases,
                                                std::optional<std::size_t> auto_index) {
    // Callers come here only after a search with hits, so an empty list means that the releases
    // behind those hits were not found, not that the search failed.
    if (candidates.empty()) return std::unexpected(IdentifyError::gone());
    // A single candidate is taken without asking. Its release is looked up by ID because the two
    // lists are built separately and positions in one say nothing about the other.
    if (candidates.size() == 1) {
        for (Release& release : releases)
            if (release.id == candidates.front().id)
                return Identified{
                    Identified::Found{std::move(release), FoundVia{FoundVia::OnlyMatch{}}}};
        return std::unexpected(IdentifyError::gone());
    }
    return Identified{
        Identified::Candidates{std::move(candidates), std::move(releases), auto_index}};
}

}  // namespace

std::string search_label(const SearchCriteria& criteria) {
    switch (criteria.kind) {
        case SearchKind::Text:
            return typographic_quotes(criteria.value);
        case SearchKind::Barcode:
            return fmt::format("barcode {}", criteria.value);
        case SearchKind::CatNo:
            return "cat# " + typographic_quotes(criteria.value);
    }
    // Reached only when `kind` holds a value outside the enumerators; the switch has no default.
    return typographic_quotes(criteria.value);
}

std::optional<SearchQuery> guess_query(const SearchGuess& guess) {
    const std::string_view text = trim_unicode(guess.text);
    // A guess of nothing but white space makes no query, so an empty text is never searched for.
    if (text.empty()) return std::nullopt;
    return SearchQuery{
        SearchCriteria{SearchKind::Text, std::string(text)},
        fmt::format("{} ({})", typographic_quotes(text), guess_from_phrase(guess.from))};
}

std::vector<SearchQuery> guess_queries(std::span<const SearchGuess> guesses) {
    std::vector<SearchQuery> queries;
    for (const SearchGuess& guess : guesses)
        if (auto query = guess_query(guess)) queries.push_back(std::move(*query));
    return queries;
}

std::expected<SearchFetch, DiscogsError> search_and_fetch(const DiscogsClient& client,
                                                          const SearchQuery& query,
                                                          ProgressSink& sink) {
    SinkRequestControl control(sink);
    auto hits = client.search(query.criteria, control);
    if (!hits) return std::unexpected(std::move(hits).error());
    SearchFetch fetched;
    fetched.hits = std::move(*hits);
    // Bounds both the loop and the progress total: 25 hits give "1 of 10" to "10 of 10", 3 hits
    // give "1 of 3" to "3 of 3".
    const std::size_t of = std::min(fetched.hits.size(), kFetchedHits);
    for (std::size_t n = 0; n < of; ++n) {
        // Asked before each fetch so that a cancel takes effect between requests too. It is
        // returned as a Discogs error, so callers need no separate path for it.
        if (sink.cancelled()) return std::unexpected(DiscogsError::cancelled());
        sink.report(Progress::Fetching{n + 1, of});
        auto release = fetch_release(client, fetched.hits[n].id, control);
        if (!release) {
            // Skipping leaves `releases` shorter than the hits, so index n of one need not be
            // index n of the other; later steps match them by ID. The progress count still moves
            // on.
            if (release.error().kind() == DiscogsError::Kind::NotFound) continue;
            // Any other error gives up the whole search, including the releases already fetched.
            return std::unexpected(std::move(release).error());
        }
        fetched.releases.push_back(std::move(*release));
    }
    return fetched;
}

// Takes the releases by value and moves each into its pair, so a caller that still needs them must
// pass a copy.
std::vector<ScoredRelease> score_candidates(std::vector<Release> releases,
                                            const LoadedRecordings& loaded) {
    std::vector<ScoredRelease> scored;
    scored.reserve(releases.size());
    for (Release& release : releases) {
        // Must come before the move into `scored` below, which leaves `release` without its
        // content.
        const ReleaseFit fit = score_release_fit(loaded, release);
        // Stays as it is when the fit holds neither differences nor a side count.
        CandidateMatch match{CandidateMatch::NoDurations{}};
        if (const auto* differences = std::get_if<ReleaseFit::Differences>(&fit.value)) {
            double sum = 0.0;
            for (double secs : differences->secs) sum += secs;
            // The mean, not the sum, so that a release with many sides is not ranked behind one
            // with few merely for its size: differences of 2, 4 and 6 s give 4 s per side.
            match.value =
                CandidateMatch::Scored{sum / static_cast<double>(differences->secs.size())};
        } else if (const auto* count = std::get_if<ReleaseFit::SideCount>(&fit.value)) {
            // Both counts are kept for display, but there is no score, so this release ranks after
            // the scored ones.
            match.value = CandidateMatch::SideCount{count->sides, count->files};
        }
        scored.emplace_back(std::move(release), std::move(match));
    }
    return scored;
}

void rank_candidates(std::vector<ScoredRelease>& scored) {
    // Plain `<` on doubles is no strict weak ordering once a NaN is among them, and the sort
    // requires one, hence the integer-like keys. Scores of 4.0, none, 1.5, none end as 1.5, 4.0,
    // then the two unscored in their old order.
    std::ranges::stable_sort(scored, [](const ScoredRelease& a, const ScoredRelease& b) {
        return total_order_key(rank_key(a.second)) < total_order_key(rank_key(b.second));
    });
}

// Compared releases come first in rank order, then the hits beyond the first ten in search order,
// marked as not compared. With 12 hits of which two among the first ten are gone, the list has 8
// ranked entries and 2 more.
std::vector<Candidate> candidates_scored(std::span<const ScoredRelease> ranked,
                                         std::span<const SearchResult> hits) {
    std::vector<Candidate> candidates;
    for (const auto& [release, match] : ranked) {
        // Ranking has changed the order, so the hit that belongs to a release is found by its ID.
        const auto hit = std::ranges::find(hits, release.id, &SearchResult::id);
        if (hit != hits.end()) candidates.push_back(candidate_from_release(*hit, match));
    }
    for (std::size_t i = kFetchedHits; i < hits.size(); ++i)
        candidates.push_back(
            candidate_from_release(hits[i], CandidateMatch{CandidateMatch::NotCompared{}}));
    return candidates;
}

std::vector<Candidate> candidates_unscored(std::span<const SearchResult> hits,
                                           std::span<const Release> releases) {
    std::vector<Candidate> candidates;
    // Search order is kept. A hit among the first ten without a release was not found on Discogs
    // and is dropped; from index 10 on nothing was fetched, so a missing release means nothing
    // there and the hit stays.
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (i >= kFetchedHits || has_release(releases, hits[i].id))
            candidates.push_back(candidate_from_release(hits[i], std::nullopt));
    return candidates;
}

std::optional<std::size_t> clear_best_match(std::span<const ScoredRelease> ranked) {
    if (ranked.empty()) return std::nullopt;
    const CandidateMatch::Scored* best = scored_of(ranked.front());
    // Written as a negated `<=` so that a NaN score is refused as well; `> kAutoPickMaxSecs` would
    // let it through. Exactly 10 s still passes.
    if (!best || !(best->secs_per_side <= kAutoPickMaxSecs)) return std::nullopt;
    // Unscored releases do not stand in the way of a pick. With a best of 4.0 s, another at 7.0 s
    // is exactly 3 s off and blocks it, while one at 7.5 s does not.
    for (std::size_t i = 1; i < ranked.size(); ++i) {
        const CandidateMatch::Scored* other = scored_of(ranked[i]);
        // A difference that is not a number is not "within".
        if (other && std::abs(other->secs_per_side - best->secs_per_side) <= kAutoPickMarginSecs)
            return std::nullopt;
    }
    return 0;
}

// Each stage returns as soon as it has an answer or an error, so the order of the stages is the
// order of preference: given reference, saved cuts, then searches.
std::expected<Identified, IdentifyError> identify(const DiscogsClient& client,
                                                  const IdentifySource& source,
                                                  const LoadedRecordings* loaded,
                                                  ProgressSink& sink,
                                                  const SavedCutsLookup& saved_cuts) {
    std::vector<SearchQuery> queries;
    std::optional<std::string> fallback_reference;
    SinkRequestControl control(sink);

    if (const auto* given = std::get_if<IdentifySource::Release>(&source.value)) {
        auto id = parse_release_ref(given->reference);
        if (!id) return std::unexpected(IdentifyError::bad_release_ref(std::move(id).error()));
        auto release = fetch_release(client, *id, control);
        if (!release) return std::unexpected(IdentifyError::discogs(std::move(release).error()));
        return Identified{Identified::Found{std::move(*release), FoundVia{FoundVia::Given{}}}};
    }
    if (const auto* search = std::get_if<IdentifySource::Search>(&source.value)) {
        queries.push_back(SearchQuery{search->criteria, search_label(search->criteria)});
        // Only typed text may be read as a reference after an empty search. A barcode or catalogue
        // number can be all digits too and must not be mistaken for a release ID.
        if (search->criteria.kind == SearchKind::Text) fallback_reference = search->criteria.value;
    } else {
        // Without recordings the span is empty, which skips the saved cuts and yields no guesses,
        // so the call ends in `nothing_to_search`.
        const std::span<const std::filesystem::path> paths =
            loaded ? std::span<const std::filesystem::path>(loaded->files)
                   : std::span<const std::filesystem::path>();
        // Calling an empty `std::function` throws, so a caller may leave the lookup out.
        if (!paths.empty() && saved_cuts) {
            if (auto saved = saved_cuts(paths)) {
                // Once saved cuts name a release they settle the matter: a failed fetch is
                // reported and does not fall through to guessing from names.
                auto release = fetch_release(client, saved->release_id, control);
                if (!release)
                    return std::unexpected(IdentifyError::discogs(std::move(release).error()));
                return Identified{
                    Identified::Found{std::move(*release),
                                      FoundVia{FoundVia::SavedCuts{std::move(saved->file_name)}}}};
            }
        }
        queries = guess_queries(guess_search_texts(paths));
        if (queries.empty()) return std::unexpected(IdentifyError::nothing_to_search());
    }

    std::vector<std::string> labels;
    std::optional<SearchFetch> winner;
    // The first query with hits wins and later ones are not sent. The test is on hits, not on
    // fetched releases, so a search whose releases are all gone still ends the loop.
    for (const SearchQuery& query : queries) {
        sink.report(Progress::Searching{query.label});
        auto fetched = search_and_fetch(client, query, sink);
        if (!fetched) return std::unexpected(IdentifyError::discogs(std::move(fetched).error()));
        labels.push_back(query.label);
        if (!fetched->hits.empty()) {
            winner = std::move(*fetched);
            break;
        }
    }
    if (!winner) {
        if (fallback_reference)
            return fall_back_to_reference(client, *fallback_reference, std::move(labels), control);
        return std::unexpected(IdentifyError::no_match(std::move(labels)));
    }

    // The lists are built before the releases move on: argument order is unspecified.
    if (!loaded) {
        std::vector<Candidate> candidates = candidates_unscored(winner->hits, winner->releases);
        return decide(std::move(candidates), std::move(winner->releases), std::nullopt);
    }
    // Passes a copy, because the originals are returned in fetch order beside the ranked
    // candidates.
    std::vector<ScoredRelease> ranked = score_candidates(winner->releases, *loaded);
    rank_candidates(ranked);
    std::vector<Candidate> candidates = candidates_scored(ranked, winner->hits);
    return decide(std::move(candidates), std::move(winner->releases), clear_best_match(ranked));
}

}  // namespace sondrel
