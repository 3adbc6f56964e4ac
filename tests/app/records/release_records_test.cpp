// The found release and the candidate list as the page receives them.

#include "app/records/release_records.hpp"

#include <gtest/gtest.h>

#include "app/page_schema.hpp"

namespace sondrel {
namespace {

using std::chrono::seconds;

// Builds releases and candidates by hand, turns them into the records sent to the page, and checks
// both single fields and the JSON written from them. Several tests start from full_release, a
// two-sided record with one track that lacks a duration, so present and absent values meet in one
// reply. The track helper sets a duration source only together with a duration. Tests share these
// two helpers but no state, and adjust the returned copies as they need.
Track track(std::string position, std::string title, std::optional<seconds> duration) {
    Track t;
    t.position = std::move(position);
    t.title = std::move(title);
    t.duration = duration;
    if (duration) t.duration_source = DurationSource::Discogs;
    return t;
}

// Two labels let a test see that just the first is shown, A2 without a duration leaves side A
// without a total, and the guest artist on A1 alone gives the other tracks a null artist.
Release full_release() {
    Release release;
    release.id = 123;
    release.artist = "X";
    release.title = "Y";
    release.year = 1979;
    release.country = "UK";
    release.labels = {ReleaseLabel{"L", "C"}, ReleaseLabel{"Other", "O-1"}};
    release.formats = {"Vinyl, LP, Album"};
    release.images = {ReleaseImage{"https://img/1.jpg", 600, 600, true}};
    release.tracks = {track("A1", "One", seconds(180)), track("A2", "Two", std::nullopt),
                      track("B1", "Three", seconds(200))};
    release.tracks[0].artist = "Guest";
    return release;
}

// SavedCuts is the one case here whose text carries data: its file name is put at the end as
// given.
TEST(FoundViaText, SaysWhyTheReleaseWasTaken) {
    struct Row {
        FoundVia via;
        std::string text;
    };
    const Row rows[] = {
        {{FoundVia::Given{}}, "the release given"},
        {{FoundVia::SavedCuts{"side A.wav.sondrel.json"}},
         "the saved cuts in side A.wav.sondrel.json"},
        {{FoundVia::OnlyMatch{}}, "the only match"},
        {{FoundVia::IdAfterEmptySearch{}},
         "the release with that ID, since the search found nothing"},
    };
    for (const Row& row : rows) EXPECT_EQ(found_via_text(row.via), row.text);
}

// For a found release the reason arrives as a variant and leaves as text. A candidate list passes
// through with its rows, its releases and its index unchanged.
TEST(IdentifyOutcome, FoundCarriesItsReasonAndCandidatesStayWhole) {
    const IdentifyOutcome found = identify_outcome(
        Identified{Identified::Found{full_release(), FoundVia{FoundVia::OnlyMatch{}}}});
    const auto& taken = std::get<IdentifyOutcome::Found>(found.value);
    EXPECT_EQ(taken.from, "the only match");
    EXPECT_EQ(taken.durations_note, std::nullopt);
    EXPECT_EQ(taken.release, full_release());

    Candidate row;
    row.id = 7;
    // Row 7 and release 123 are deliberately unrelated, which shows that the two lists are carried
    // side by side and neither is derived from the other.
    const IdentifyOutcome listed =
        identify_outcome(Identified{Identified::Candidates{{row}, {full_release()}, 0}});
    const auto& kept = std::get<IdentifyOutcome::Candidates>(listed.value);
    // ASSERT ends the test on a wrong size, because the next line indexes the list.
    ASSERT_EQ(kept.candidates.size(), 1u);
    EXPECT_EQ(kept.candidates[0].id, 7u);
    EXPECT_EQ(kept.releases, std::vector<Release>{full_release()});
    EXPECT_EQ(kept.auto_index, 0u);
}

// An absent year, country or label drops out together with its separator, so no doubled dots
// remain.
TEST(ReleaseLine, JoinsThePartsThatArePresent) {
    EXPECT_EQ(release_line(full_release()), "X – Y · 1979 · UK · L C · Discogs 123");

    Release bare;
    bare.id = 7;
    bare.artist = "A";
    bare.title = "T";
    EXPECT_EQ(release_line(bare), "A – T · Discogs 7");

    // The first label is used even though it lacks a second value; the next label has one but is
    // not taken instead.
    Release no_catno = bare;
    no_catno.labels = {ReleaseLabel{"Label", std::nullopt}, ReleaseLabel{"Never", "N"}};
    no_catno.country = "DE";
    EXPECT_EQ(release_line(no_catno), "A – T · DE · Label · Discogs 7");
}

TEST(DurationSecs, KeepsTheFraction) {
    using namespace std::chrono_literals;
    // 180 + 30.5 = 210.5. A conversion through whole seconds would give 210.
    EXPECT_EQ(duration_secs(3min + 30500ms), 210.5);
    EXPECT_EQ(duration_secs(180s), 180.0);
    // One nanosecond must survive as 1e-9 and not round to zero.
    EXPECT_EQ(duration_secs(1ns), 1e-9);
}

// The whole text is compared, so a renamed, moved or missing field fails. Side A counts 2 tracks
// but has a null expected_secs, because A2 has no duration and the partial sum of 180 is not given
// out. Side B has one track, so its total is 200.0.
TEST(ReleaseSummary, WritesEveryFieldInOrder) {
    EXPECT_EQ(
        compact_json(record_json(release_summary(full_release()))),
        R"({"id":123,"url":"https://www.discogs.com/release/123","artist":"X","title":"Y",)"
        R"("year":1979,"country":"UK","label":"L C","formats":["Vinyl, LP, Album"],)"
        R"("line":"X – Y · 1979 · UK · L C · Discogs 123","tracks":[)"
        R"({"position":"A1","title":"One","artist":"Guest","duration_secs":180.0,"source":"discogs"},)"
        R"({"position":"A2","title":"Two","artist":null,"duration_secs":null,"source":null},)"
        R"({"position":"B1","title":"Three","artist":null,"duration_secs":200.0,"source":"discogs"}],)"
        R"("sides":[{"name":"A","tracks":2,"expected_secs":null},)"
        R"({"name":"B","tracks":1,"expected_secs":200.0}],)"
        R"("has_cover":true,"attribution":"Data provided by Discogs. )"
        R"(https://www.discogs.com/release/123"})");
}

TEST(ReleaseSummary, MusicBrainzDurationsAndAbsentValues) {
    Release release;
    release.id = 9;
    release.tracks = {track("1", "Only", seconds(61))};
    // Replaces the Discogs source that the track helper sets for a given duration.
    release.tracks[0].duration_source = DurationSource::MusicBrainz;
    const ReleaseDto dto = release_summary(release);
    EXPECT_EQ(dto.tracks.at(0).source, "musicbrainz");
    EXPECT_FALSE(dto.year.has_value());
    EXPECT_FALSE(dto.label.has_value());
    EXPECT_FALSE(dto.has_cover);
    // The position "1" has no side letter. It still makes one side, with an empty name, so the
    // track is not missing from the sides.
    ASSERT_EQ(dto.sides.size(), 1u);
    EXPECT_EQ(dto.sides[0].name, "");
}

TEST(IdentifyResult, FoundReleaseHasNoCandidates) {
    Release release;
    release.id = 5;
    release.artist = "A";
    release.title = "T";
    const std::string reply = identify_result_reply(
        identify_result_found(release, "the saved cuts in side-a.wav.sondrel.json", std::nullopt));
    // With a start of 0, rfind can match at the first character alone, so this checks that the
    // reply begins with the release.
    EXPECT_EQ(reply.rfind(R"({"release":{"id":5,)", 0), 0u) << reply;
    // The closing brace in the search text ends the release object, which pins these fields as its
    // neighbours. A found release has null candidates, unlike the [] written for an empty
    // candidate list.
    EXPECT_NE(reply.find(R"(},"from":"the saved cuts in side-a.wav.sondrel.json",)"
                         R"("durations_note":null,"candidates":null,"auto":null,)"
                         R"("attribution":"Data provided by Discogs."})"),
              std::string::npos)
        << reply;
}

// Four candidates have different kinds of match and the fifth has none. The kind decides what
// follows it: scored adds secs_per_side, side_count adds sides and files, and the other two add
// nothing.
TEST(IdentifyResult, CandidateListWritesEachMatchKind) {
    Candidate scored{
        1,           "https://www.discogs.com/release/1",        "A - T", 1979, "UK", "L C",
        "Vinyl, LP", CandidateMatch{CandidateMatch::Scored{2.5}}};
    Candidate none{2,
                   "u2",
                   "B",
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   "CD",
                   CandidateMatch{CandidateMatch::NoDurations{}}};
    Candidate count{3,
                    "u3",
                    "C",
                    1990,
                    std::nullopt,
                    "M",
                    "LP",
                    CandidateMatch{CandidateMatch::SideCount{4, 2}}};
    Candidate later{4,    "u4",         "D",  std::nullopt,
                    "US", std::nullopt, "LP", CandidateMatch{CandidateMatch::NotCompared{}}};
    Candidate unmatched{5, "u5", "E", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt};
    const std::vector<Candidate> candidates = {scored, none, count, later, unmatched};
    // The last argument is an index into the list, so 0 means the first candidate and has to be
    // written as 0, not null.
    EXPECT_EQ(
        identify_result_reply(identify_result_candidates(candidates, 0)),
        R"({"release":null,"from":null,"durations_note":null,"candidates":[)"
        R"({"id":1,"url":"https://www.discogs.com/release/1","title":"A - T","year":1979,)"
        R"("country":"UK","label":"L C","format":"Vinyl, LP",)"
        R"("match":{"kind":"scored","secs_per_side":2.5}},)"
        R"({"id":2,"url":"u2","title":"B","year":null,"country":null,"label":null,"format":"CD",)"
        R"("match":{"kind":"no_durations"}},)"
        R"({"id":3,"url":"u3","title":"C","year":1990,"country":null,"label":"M","format":"LP",)"
        R"("match":{"kind":"side_count","sides":4,"files":2}},)"
        R"({"id":4,"url":"u4","title":"D","year":null,"country":"US","label":null,"format":"LP",)"
        R"("match":{"kind":"not_compared"}},)"
        R"({"id":5,"url":"u5","title":"E","year":null,"country":null,"label":null,"format":"",)"
        R"("match":null}],"auto":0,"attribution":"Data provided by Discogs."})");

    // No candidates gives [] and not null, and auto is null because there is no row to point at.
    EXPECT_EQ(identify_result_reply(identify_result_candidates({}, std::nullopt)),
              R"({"release":null,"from":null,"durations_note":null,"candidates":[],"auto":null,)"
              R"("attribution":"Data provided by Discogs."})");
}

// JSON has no infinity. The kind stays and just the number becomes null, so the match object keeps
// its shape.
TEST(IdentifyResult, NonFiniteScoreIsWrittenNull) {
    Candidate odd{1,
                  "u",
                  "T",
                  std::nullopt,
                  std::nullopt,
                  std::nullopt,
                  "",
                  CandidateMatch{CandidateMatch::Scored{std::numeric_limits<double>::infinity()}}};
    // Takes the match out of the record before writing it, so the other fields need no expected
    // text.
    EXPECT_EQ(compact_json(record_json(candidate_dto(odd))["match"]),
              R"({"kind":"scored","secs_per_side":null})");
}

}  // namespace
}  // namespace sondrel
