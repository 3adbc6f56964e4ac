/*
 * Runs identify against a fake Discogs server and checks the result, the requests made and the
 * progress reported. Recordings are built directly from level curves, so no audio is read. A
 * Harness holds the server, the progress sink and the saved release for one scenario, and found_of
 * or candidates_of unwraps the outcome. The tests follow the order in which a release is looked
 * for: a given reference, saved cuts, then searches with their fallbacks. The last ones call the
 * ranking, picking and labelling functions directly, with scores that real recordings could hardly
 * hit exactly.
 */
#include "core/identify/identify.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/collecting_sink.hpp"
#include "support/fake_discogs.hpp"
#include "support/side_levels.hpp"

namespace sondrel {
namespace identify_test {

using test::CollectingSink;
using test::FakeDiscogs;
using test::FakeHit;

// Discogs writes durations as minutes and two-digit seconds: 100 becomes "1:40" and 125 becomes
// "2:05".
std::string min_secs(long secs) {
    return fmt::format("{}:{:02}", secs / 60, secs % 60);
}

// A two-sided release: one track of `a_secs` on side A, one of `b_secs` on side B.
std::string two_sides(std::uint64_t id, long a_secs, long b_secs) {
    return test::release_json(
        {.id = id,
         .title = fmt::format("Release {}", id),
         .tracks = {{"A1", "One", min_secs(a_secs)}, {"B1", "Two", min_secs(b_secs)}}});
}

// A side with one loud stretch of the given length between 2 s of quiet at each end, so the
// expected track length is `secs` and not the whole recording.
FileAnalysis side_of(double secs) {
    return test::recording_of({{2.0, -60.0F}, {secs, -20.0F}, {2.0, -60.0F}});
}

// The paths are only names to guess from; nothing exists on disk. Entry i of `analyses` belongs to
// entry i of `files`, so both lists must keep the same order and length.
LoadedRecordings sides_at(const std::string& folder, double a_secs, double b_secs) {
    LoadedRecordings loaded;
    loaded.files = {folder + "/The Wall side A.wav", folder + "/The Wall side B.wav"};
    loaded.analyses = {side_of(a_secs), side_of(b_secs)};
    return loaded;
}

// IDs run from 1 in search order, so an ID also tells the position of its hit.
std::vector<FakeHit> hits_numbered(std::uint64_t count) {
    std::vector<FakeHit> hits;
    for (std::uint64_t id = 1; id <= count; ++id)
        hits.push_back(FakeHit{.id = id, .title = fmt::format("Hit {}", id)});
    return hits;
}

const std::string kNoHits = test::search_json({});

// Requests, reports and lookups add up over the life of one Harness, so a test that checks exact
// counts for a single run needs a fresh one.
struct Harness {
    FakeDiscogs server;
    CollectingSink sink;
    std::optional<SavedRelease> saved;
    int lookups = 0;

    // Without a token the setting stays unset, which is how NeedsATokenToSearch reaches the
    // refusal.
    DiscogsClient client(bool with_token = true) const {
        ClientSettings settings;
        settings.base_url = server.base_url();
        if (with_token) settings.token = "t";
        settings.min_interval = std::chrono::nanoseconds(0);
        return DiscogsClient(std::move(settings));
    }
    std::expected<Identified, IdentifyError> run(const IdentifySource& source,
                                                 const LoadedRecordings* loaded,
                                                 bool with_token = true) {
        // Counts its calls, so a test can tell a lookup that found nothing from one that never
        // took place.
        const SavedCutsLookup lookup = [this](std::span<const std::filesystem::path>) {
            ++lookups;
            return saved;
        };
        return identify(client(with_token), source, loaded, sink, lookup);
    }
    // Leaves out searches but counts fetches that failed, since the server logs a request whatever
    // it answers.
    std::size_t release_requests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.target.starts_with("/releases/") ? 1 : 0;
        return count;
    }
};

IdentifySource text_search(std::string text) {
    return IdentifySource{IdentifySource::Search{{SearchKind::Text, std::move(text)}}};
}

// The returned reference points into `outcome`, so callers must keep the result in a named
// variable while they use it. A wrong outcome records a failure and yields an empty static value,
// which lets the calling test carry on without following a null pointer.
const Identified::Found& found_of(const std::expected<Identified, IdentifyError>& outcome) {
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().message());
    static const Identified::Found kNone{};
    if (!outcome) return kNone;
    const auto* found = std::get_if<Identified::Found>(&outcome->value);
    EXPECT_TRUE(found) << "candidates instead of one release";
    return found ? *found : kNone;
}

// Counterpart of found_of for a list of candidates, with the same lifetime rule for the reference.
const Identified::Candidates& candidates_of(
    const std::expected<Identified, IdentifyError>& outcome) {
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().message());
    static const Identified::Candidates kNone{};
    if (!outcome) return kNone;
    const auto* list = std::get_if<Identified::Candidates>(&outcome->value);
    EXPECT_TRUE(list) << "one release instead of candidates";
    return list ? *list : kNone;
}

std::vector<std::uint64_t> ids_of(const std::vector<Candidate>& candidates) {
    std::vector<std::uint64_t> ids;
    for (const Candidate& candidate : candidates) ids.push_back(candidate.id);
    return ids;
}

TEST(Identify, FetchesAGivenReleaseAtOnce) {
    Harness h;
    h.server.serve_release(123, two_sides(123, 100, 100));
    // The spaces and the leading "r" are stripped before the fetch. A given reference needs no
    // recordings, makes a single request and reports no progress.
    const auto result = h.run({IdentifySource::Release{" r123 "}}, nullptr);
    const auto& found = found_of(result);
    EXPECT_EQ(found.release.id, 123u);
    EXPECT_EQ(found.via, FoundVia{FoundVia::Given{}});
    EXPECT_EQ(h.server.request_count(), 1u);
    EXPECT_TRUE(h.sink.reports().empty());
}

// A master groups several pressings and so cannot stand for one release. The text alone shows
// that, hence no request; the messages quote the reference with its outer spaces removed.
TEST(Identify, RefusesBadReferencesWithoutARequest) {
    struct Row {
        std::string reference;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"m45",
         "'m45' is a Discogs master, not a specific pressing. Open it on discogs.com and pick the "
         "release you own"},
        {" https://www.discogs.com/master/5 ",
         "'https://www.discogs.com/master/5' is a Discogs master, not a specific pressing. Open it "
         "on discogs.com and pick the release you own"},
        {"  nonsense ", "could not find a Discogs release ID in 'nonsense'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        Harness h;
        const auto outcome = h.run({IdentifySource::Release{row.reference}}, nullptr);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), row.message);
        EXPECT_EQ(h.server.request_count(), 0u);
    }
}

// A release stored with the saved cuts takes precedence over the names, although the paths here
// would give usable searches.
TEST(Identify, UsesTheSavedCutsReleaseWithoutASearch) {
    const LoadedRecordings loaded = sides_at("/music/Pink Floyd - The Wall", 100, 100);
    {
        Harness h;
        h.saved = SavedRelease{77, "The Wall side A.wav.sondrel.json"};
        h.server.serve_release(77, two_sides(77, 100, 100));
        const auto result = h.run({IdentifySource::Guess{}}, &loaded);
        const auto& found = found_of(result);
        EXPECT_EQ(found.release.id, 77u);
        EXPECT_EQ(found.via, FoundVia{FoundVia::SavedCuts{"The Wall side A.wav.sondrel.json"}});
        EXPECT_EQ(h.server.request_count(), 1u);
    }
    {
        Harness h;
        // Release 77 is not served this time. The fetch error is passed on, and the single request
        // shows that no search is tried in its place.
        h.saved = SavedRelease{77, "x.sondrel.json"};
        const auto outcome = h.run({IdentifySource::Guess{}}, &loaded);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "not found on Discogs: /releases/77");
        EXPECT_EQ(h.server.request_count(), 1u);
    }
}

TEST(Identify, HasNothingToSearchWithoutRecordingsOrUsableNames) {
    // Both the folder "02" and the file "01" hold nothing but digits, which leaves no words to
    // search for.
    const LoadedRecordings wordless = {{"/m/02/01.wav"}, {side_of(100)}};
    for (const LoadedRecordings* loaded :
         {static_cast<const LoadedRecordings*>(nullptr), &wordless}) {
        Harness h;
        const auto outcome = h.run({IdentifySource::Guess{}}, loaded);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(),
                  "no release given, and nothing to search for in the file or folder names");
        EXPECT_EQ(h.server.request_count(), 0u);
        // Saved cuts are looked up only when there are recordings they could belong to.
        EXPECT_EQ(h.lookups, loaded ? 1 : 0);
    }
}

TEST(Identify, TriesTheFolderNameWhenTheFileNamesFindNothing) {
    const LoadedRecordings loaded = sides_at("/music/Pink Floyd - The Wall", 100, 100);
    // The names are tried in this order: what the files share, then the folder. The dash in the
    // folder name is dropped from its query.
    const SearchCriteria files{SearchKind::Text, "The Wall"};
    const SearchCriteria folder{SearchKind::Text, "Pink Floyd The Wall"};
    const std::string files_label = "\u201CThe Wall\u201D (from the file names)";
    const std::string folder_label = "\u201CPink Floyd The Wall\u201D (from the folder name)";
    {
        Harness h;
        h.server.serve_search(files, kNoHits);
        h.server.serve_search(folder, test::search_json({FakeHit{.id = 5}}));
        h.server.serve_release(5, two_sides(5, 100, 100));
        const auto result = h.run({IdentifySource::Guess{}}, &loaded);
        const auto& found = found_of(result);
        EXPECT_EQ(found.release.id, 5u);
        EXPECT_EQ(found.via, FoundVia{FoundVia::OnlyMatch{}});
        // Reports follow the order of the work: one for each search, then the fetch. A single hit
        // is returned as the release itself, not as a list of one.
        EXPECT_EQ(h.sink.reports(), (std::vector<Progress>{Progress::Searching{files_label},
                                                           Progress::Searching{folder_label},
                                                           Progress::Fetching{1, 1}}));
    }
    {
        Harness h;
        h.server.serve_search(files, kNoHits);
        h.server.serve_search(folder, kNoHits);
        const auto outcome = h.run({IdentifySource::Guess{}}, &loaded);
        ASSERT_FALSE(outcome);
        // When all guesses fail, the message names each of them, joined by "or".
        EXPECT_EQ(outcome.error().message(),
                  "nothing on Discogs matches \u201CThe Wall\u201D (from the file names) or "
                  "\u201CPink Floyd The Wall\u201D (from the folder name)");
    }
}

// After an empty text search, the text is tried as a release reference. "123456" costs two
// requests, the search and the fetch. "r999" costs two as well, but its fetch fails and the
// message still speaks of the search. "hello" holds no ID, so it stops after one.
TEST(Identify, FallsBackToTheTextOfAnEmptySearch) {
    struct Row {
        SearchCriteria criteria;
        std::string message;  // empty: the release is found
        std::size_t requests;
    };
    const std::vector<Row> rows = {
        {{SearchKind::Text, "123456"}, "", 2},
        {{SearchKind::Text, "r999"}, "nothing on Discogs matches \u201Cr999\u201D", 2},
        {{SearchKind::Text, "hello"}, "nothing on Discogs matches \u201Chello\u201D", 1},
        {{SearchKind::Text, "https://www.discogs.com/master/5-X"},
         "'https://www.discogs.com/master/5-X' is a Discogs master, not a specific pressing. Open "
         "it on discogs.com and pick the release you own",
         1},
        {{SearchKind::Barcode, "123456"}, "nothing on Discogs matches barcode 123456", 1},
        {{SearchKind::CatNo, "123456"}, "nothing on Discogs matches cat# \u201C123456\u201D", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.criteria.value);
        Harness h;
        h.server.serve_search(row.criteria, kNoHits);
        // The release is served for every row, so the barcode and cat# rows would find it if they
        // fell back to an ID. Their single request shows that only text searches do.
        h.server.serve_release(123456, two_sides(123456, 100, 100));
        const auto outcome = h.run({IdentifySource::Search{row.criteria}}, nullptr);
        if (row.message.empty()) {
            const auto& found = found_of(outcome);
            EXPECT_EQ(found.release.id, 123456u);
            EXPECT_EQ(found.via, FoundVia{FoundVia::IdAfterEmptySearch{}});
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().message(), row.message);
        }
        EXPECT_EQ(h.server.request_count(), row.requests);
    }
}

// The text would also pass as a release ID, but a missing token ends the run before any request,
// so the fallback for empty searches is never reached.
TEST(Identify, NeedsATokenToSearch) {
    Harness h;
    const auto outcome = h.run(text_search("123"), nullptr, false);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), IdentifyError::Kind::Discogs);
    EXPECT_EQ(outcome.error().discogs_error().kind(), DiscogsError::Kind::NoToken);
    EXPECT_EQ(h.server.request_count(), 0u);
}

TEST(Identify, FetchesTheFirstTenHitsAndRanksThemByFit) {
    const SearchCriteria criteria{SearchKind::Text, "Pink Floyd - The Wall"};
    const std::string label = "\u201CPink Floyd - The Wall\u201D";
    auto serve = [&](Harness& h) {
        // Fourteen hits against a limit of ten fetches, so the last four stay in the list without
        // being compared.
        h.server.serve_search(criteria, test::search_json(hits_numbered(14)));
        // Release i is 5 × (10 − i) s too long on side A: the last fetched fits best.
        for (std::uint64_t id = 1; id <= 14; ++id)
            h.server.serve_release(id, two_sides(id, 100 + 5 * (10 - static_cast<long>(id)), 100));
    };
    {
        SCOPED_TRACE("with recordings");
        Harness h;
        serve(h);
        const LoadedRecordings loaded = sides_at("/m/x", 100, 100);
        const auto result = h.run({IdentifySource::Search{criteria}}, &loaded);
        const auto& list = candidates_of(result);
        // The compared releases run from best to worst fit, which reverses the search order here.
        // The four that were not fetched follow in search order.
        EXPECT_EQ(ids_of(list.candidates),
                  (std::vector<std::uint64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14}));
        ASSERT_EQ(list.candidates.size(), 14u);
        const auto* best = std::get_if<CandidateMatch::Scored>(&list.candidates[0].match->value);
        ASSERT_TRUE(best);
        EXPECT_NEAR(best->secs_per_side, 0.0, 0.05);
        EXPECT_EQ(list.candidates[10].match, CandidateMatch{CandidateMatch::NotCompared{}});
        EXPECT_EQ(list.candidates[13].match, CandidateMatch{CandidateMatch::NotCompared{}});
        // Release 9 is 5 s too long on one of two sides, which makes 2.5 s per side. An automatic
        // pick needs a lead of more than 3 s.
        EXPECT_EQ(list.auto_index, std::nullopt);  // release 9 is only 2.5 s behind
        ASSERT_EQ(list.releases.size(), 10u);
        // Only the candidates are sorted; the fetched releases stay as they arrived, so the two
        // lists cannot be matched by index.
        EXPECT_EQ(list.releases.front().id, 1u);  // in fetch order
        std::vector<Progress> expected = {Progress::Searching{label}};
        for (std::uint64_t n = 1; n <= 10; ++n) expected.push_back(Progress::Fetching{n, 10});
        EXPECT_EQ(h.sink.reports(), expected);
        EXPECT_EQ(h.release_requests(), 10u);
    }
    {
        SCOPED_TRACE("without recordings");
        Harness h;
        serve(h);
        const auto result = h.run({IdentifySource::Search{criteria}}, nullptr);
        const auto& list = candidates_of(result);
        // With nothing to compare against, the search order stays, no candidate has a match value
        // and none is picked.
        EXPECT_EQ(ids_of(list.candidates),
                  (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        for (const Candidate& candidate : list.candidates) EXPECT_EQ(candidate.match, std::nullopt);
        EXPECT_EQ(list.auto_index, std::nullopt);
    }
}

// The fake server knows only what it was told to serve, so hits without a served release come back
// as not found and are dropped.
TEST(Identify, SkipsHitsGoneFromDiscogs) {
    const SearchCriteria criteria{SearchKind::Text, "x"};
    {
        Harness h;
        h.server.serve_search(criteria, test::search_json(hits_numbered(3)));
        h.server.serve_release(2, two_sides(2, 100, 100));
        const auto result = h.run({IdentifySource::Search{criteria}}, nullptr);
        // Of three hits only release 2 still exists, so it is returned directly, just as if the
        // search had found it alone.
        const auto& found = found_of(result);
        EXPECT_EQ(found.release.id, 2u);
        EXPECT_EQ(found.via, FoundVia{FoundVia::OnlyMatch{}});
        EXPECT_EQ(h.release_requests(), 3u);
    }
    {
        Harness h;
        h.server.serve_search(criteria, test::search_json(hits_numbered(3)));
        const LoadedRecordings loaded = sides_at("/m/x", 100, 100);
        const auto outcome = h.run({IdentifySource::Search{criteria}}, &loaded);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "the releases Discogs found are no longer on Discogs");
    }
    {
        SCOPED_TRACE("one candidate left, never fetched");
        Harness h;
        // The ten fetched hits are all gone and the eleventh lies beyond the fetch limit. That
        // leaves one candidate but no release data, so it must not be returned as the only match.
        std::vector<FakeHit> hits = hits_numbered(11);
        h.server.serve_search(criteria, test::search_json(hits));
        const auto outcome = h.run({IdentifySource::Search{criteria}}, nullptr);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind(), IdentifyError::Kind::Gone);
    }
}

TEST(Identify, AsksDiscogsNothingOnceCancelled) {
    Harness h;
    const SearchCriteria criteria{SearchKind::Text, "x"};
    h.server.serve_search(criteria, test::search_json(hits_numbered(3)));
    // Cancelled before either run starts, so the check has to come before the first request, both
    // for a search and for a given release.
    h.sink.cancel();
    for (const IdentifySource& source : {IdentifySource{IdentifySource::Search{criteria}},
                                         IdentifySource{IdentifySource::Release{"3"}}}) {
        const auto outcome = h.run(source, nullptr);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "cancelled");
    }
    EXPECT_EQ(h.server.request_count(), 0u);
}

TEST(Identify, PassesOtherFetchErrorsOn) {
    Harness h;
    const SearchCriteria criteria{SearchKind::Text, "x"};
    h.server.serve_search(criteria, test::search_json(hits_numbered(3)));
    // Only a missing release is skipped. A 403 on the first hit ends the run, and hits 2 and 3 are
    // never requested.
    h.server.set("/releases/1", test::FakeReply::status_only(403, "forbidden"));
    const auto outcome = h.run({IdentifySource::Search{criteria}}, nullptr);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "Discogs returned HTTP 403: forbidden");
    EXPECT_EQ(h.release_requests(), 1u);
}

// Only the ID is filled in, as ranking and picking are tested here by ID and match alone.
ScoredRelease scored(std::uint64_t id, CandidateMatch match) {
    Release release;
    release.id = id;
    return {std::move(release), std::move(match)};
}
CandidateMatch secs(double value) {
    return CandidateMatch{CandidateMatch::Scored{value}};
}

// The first entry is picked if it scored at most 10 s per side and the next scored one is more
// than 3 s behind. 10 with 13.5 passes, 4 with 7 does not. Only the first entry can win, even if a
// later one has a better score.
TEST(Identify, PicksTheClearBestMatchOnlyByItsMargins) {
    const CandidateMatch no_durations{CandidateMatch::NoDurations{}};
    const CandidateMatch side_count{CandidateMatch::SideCount{2, 3}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<CandidateMatch> matches;  // already ranked
        std::optional<std::size_t> pick;
    };
    const std::vector<Row> rows = {
        {"4 and 8", {secs(4.0), secs(8.0)}, 0},
        {"4 and 7: exactly 3 behind", {secs(4.0), secs(7.0)}, std::nullopt},
        {"4 and just over 7", {secs(4.0), secs(std::nextafter(7.0, 8.0))}, 0},
        {"best exactly 10", {secs(10.0), secs(13.5)}, 0},
        {"best just over 10", {secs(std::nextafter(10.0, 11.0)), secs(20.0)}, std::nullopt},
        {"12 alone", {secs(12.0), no_durations}, std::nullopt},
        {"first not scored", {no_durations, secs(1.0)}, std::nullopt},
        {"others not scored", {secs(1.0), no_durations, side_count}, 0},
        {"a runner-up that is not a number", {secs(1.0), secs(nan)}, 0},
        {"best not a number", {secs(nan), secs(50.0)}, std::nullopt},
        {"alone", {secs(0.0)}, 0},
        {"nothing", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ScoredRelease> ranked;
        // IDs count up from 1 in the given order; clear_best_match returns an index into this
        // list, not an ID.
        for (const CandidateMatch& match : row.matches)
            ranked.push_back(scored(ranked.size() + 1, match));
        EXPECT_EQ(clear_best_match(ranked), row.pick);
    }
}

TEST(Identify, RanksCloserFitsFirstAndKeepsTiesInSearchOrder) {
    std::vector<ScoredRelease> pairs = {scored(1, CandidateMatch{CandidateMatch::NoDurations{}}),
                                        scored(2, secs(5.0)),
                                        scored(3, CandidateMatch{CandidateMatch::SideCount{0, 1}}),
                                        scored(4, secs(2.0)),
                                        scored(5, secs(5.0)),
                                        scored(6, secs(std::numeric_limits<double>::infinity()))};
    rank_candidates(pairs);
    std::vector<std::uint64_t> ids;
    for (const auto& pair : pairs) ids.push_back(pair.first.id);
    // 2.0 s comes first, then the two scores of 5.0 in their original order. An infinite score
    // ranks no better than having none: releases 1, 3 and 6 close the list in the order they came
    // in.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{4, 2, 5, 1, 3, 6}));
}

TEST(Identify, LabelsSearchesAndGuesses) {
    EXPECT_EQ(search_label({SearchKind::Text, "a"}), "\u201Ca\u201D");
    EXPECT_EQ(search_label({SearchKind::Barcode, "1"}), "barcode 1");
    EXPECT_EQ(search_label({SearchKind::CatNo, "c 1"}), "cat# \u201Cc 1\u201D");
    // Guesses are trimmed and blank ones dropped, while the rest keep their order. The label adds
    // the source of the guess to the quoted text.
    const std::vector<SearchGuess> guesses = {{" The Wall ", GuessFrom::FileNames},
                                              {"  ", GuessFrom::FileNames},
                                              {"Pink", GuessFrom::FolderName}};
    EXPECT_EQ(guess_queries(guesses),
              (std::vector<SearchQuery>{
                  {{SearchKind::Text, "The Wall"}, "\u201CThe Wall\u201D (from the file names)"},
                  {{SearchKind::Text, "Pink"}, "\u201CPink\u201D (from the folder name)"}}));
}

}  // namespace identify_test
}  // namespace sondrel
