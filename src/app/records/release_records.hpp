#pragma once
// The found release and the candidate list as the page shows them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/discogs/records.hpp"
#include "core/identify/identify.hpp"
#include "core/release/layout.hpp"
#include "core/release/release.hpp"

namespace sondrel {

inline constexpr std::string_view kDiscogsAttribution = "Data provided by Discogs.";

struct TrackDto {
    std::string position;
    std::string title;
    std::optional<std::string> artist;
    std::optional<double> duration_secs;
    std::optional<std::string> source;
};

struct SideDto {
    std::string name;
    std::uint64_t tracks = 0;
    std::optional<double> expected_secs;
};

struct ReleaseDto {
    std::uint64_t id = 0;
    std::string url;
    std::string artist;
    std::string title;
    std::optional<std::uint32_t> year;
    std::optional<std::string> country;
    std::optional<std::string> label;
    std::vector<std::string> formats;
    std::string line;
    std::vector<TrackDto> tracks;
    std::vector<SideDto> sides;
    bool has_cover = false;
    std::string attribution;
};

struct CandidateDto {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::optional<std::uint32_t> year;
    std::optional<std::string> country;
    std::optional<std::string> label;
    std::string format;
    std::optional<CandidateMatch> match;
};

struct IdentifyResult {
    std::optional<ReleaseDto> release;
    std::optional<std::string> from;
    std::optional<std::string> durations_note;
    std::optional<std::vector<CandidateDto>> candidates;
    std::optional<std::uint64_t> auto_index;
    std::string attribution = std::string(kDiscogsAttribution);
};

// What identification hands the App: a release taken without asking, with why, or a list to
// choose from (kept whole, with the releases already fetched for it).
struct IdentifyOutcome {
    struct Found {
        std::string from;
        std::optional<std::string> durations_note;
        Release release;
    };
    using Candidates = Identified::Candidates;
    std::variant<Found, Candidates> value;
};

// Why a release was taken without asking, as the page says it after "Using ".
std::string found_via_text(const FoundVia& via);

// The outcome of identification as the App stores it: a found release says why it was taken.
IdentifyOutcome identify_outcome(Identified identified);

// Seconds with their fraction: 3 min 30.5 s gives 210.5.
double duration_secs(std::chrono::nanoseconds duration);

// "{artist} – {title} · {year} · {country} · {label} · Discogs {id}", the parts that are absent
// left out.
std::string release_line(const Release& release);

ReleaseDto release_summary(const Release& release);

CandidateDto candidate_dto(const Candidate& candidate);

// The reply for a release taken without asking.
IdentifyResult identify_result_found(const Release& release, std::string from,
                                     std::optional<std::string> durations_note);
// The reply for a list to choose from, best first.
IdentifyResult identify_result_candidates(std::span<const Candidate> candidates,
                                          std::optional<std::size_t> auto_index);

std::string identify_result_reply(const IdentifyResult& result);

}  // namespace sondrel
