/*
 * Turns releases, search candidates and the outcome of an identification into the records the page
 * shows. release_summary does the main work, combining the release's own values with a one-line
 * description, its tracks and its non-empty sides. An identify result is filled by one of two
 * functions, for a found release or for a list of candidates, and identify_result_reply writes
 * either as JSON.
 */
#include "app/records/release_records.hpp"

#include <fmt/format.h>

#include <cctype>

#include "app/page_schema.hpp"
#include "core/util/overloaded.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kLineJoin = " · ";

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only the first label counts, with its catalogue number after a space when it has one. A release
// without labels gives nullopt, so callers can leave the part out.
std::optional<std::string> label_text(const Release& release) {
    if (release.labels.empty()) return std::nullopt;
    const ReleaseLabel& first = release.labels.front();
    if (!first.catno) return first.name;
    return fmt::format("{} {}", first.name, *first.catno);
}

std::optional<double> optional_secs(const std::optional<std::chrono::seconds>& duration) {
    if (!duration) return std::nullopt;
    return duration_secs(*duration);
}

TrackDto track_dto(const Track& track) {
    TrackDto dto;
    dto.position = track.position;
    dto.title = track.title;
    dto.artist = track.artist;
    dto.duration_secs = optional_secs(track.duration);
    // Without a known duration source the field keeps its default; otherwise the source's name is
    // written in lower case.
    if (track.duration_source)
        dto.source = lower_ascii(duration_source_name(*track.duration_source));
    return dto;
}

// Flattens the sides of all discs into one list, in disc order and then side order.
std::vector<SideDto> side_dtos(const Layout& layout) {
    std::vector<SideDto> sides;
    for (const LayoutDisc& disc : layout.discs) {
        for (const LayoutSide& side : disc.sides) {
            // A side without tracks gets no entry, so a position in the result need not match the
            // side's position in the layout.
            if (side.tracks.empty()) continue;
            sides.push_back(SideDto{side.name, side.tracks.size(), optional_secs(side.duration)});
        }
    }
    return sides;
}

}  // namespace

// The visit must handle every kind of FoundVia: a new kind without a lambda here will not compile.
std::string found_via_text(const FoundVia& via) {
    return std::visit(
        Overloaded{
            [](const FoundVia::Given&) { return std::string("the release given"); },
            [](const FoundVia::SavedCuts& saved) {
                return fmt::format("the saved cuts in {}", saved.file_name);
            },
            [](const FoundVia::OnlyMatch&) { return std::string("the only match"); },
            [](const FoundVia::IdAfterEmptySearch&) {
                return std::string("the release with that ID, since the search found nothing");
            },
        },
        via.value);
}

// Takes the result by value so that the release or the candidates can be moved out rather than
// copied. Whatever is not Found is read as Candidates, and std::get would throw for a further
// kind.
IdentifyOutcome identify_outcome(Identified identified) {
    if (auto* found = std::get_if<Identified::Found>(&identified.value)) {
        return IdentifyOutcome{IdentifyOutcome::Found{found_via_text(found->via), std::nullopt,
                                                      std::move(found->release)}};
    }
    return IdentifyOutcome{std::get<Identified::Candidates>(std::move(identified.value))};
}

// Whole seconds and the remainder are converted separately, because a large nanosecond count may
// not fit a double exactly. 1,500,000,000 ns gives 1 + 0.5 = 1.5. The cast truncates toward zero,
// so a negative duration has a negative remainder and the sum still holds.
double duration_secs(std::chrono::nanoseconds duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto fraction = duration - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

// Absent parts bring no separator with them: a release with a year but no country or label reads
// "A – B · 1999 · Discogs 42".
std::string release_line(const Release& release) {
    std::string line = fmt::format("{} – {}", release.artist, release.title);
    const auto add = [&](std::string_view part) {
        line += kLineJoin;
        line += part;
    };
    if (release.year) add(std::to_string(*release.year));
    if (release.country) add(*release.country);
    if (auto label = label_text(release)) add(*label);
    // Added without a condition, so the line ends with the release ID even when all the optional
    // parts are absent.
    add(fmt::format("Discogs {}", release.id));
    return line;
}

ReleaseDto release_summary(const Release& release) {
    ReleaseDto dto;
    dto.id = release.id;
    dto.url = release_url(release.id);
    dto.artist = release.artist;
    dto.title = release.title;
    dto.year = release.year;
    dto.country = release.country;
    dto.label = label_text(release);
    dto.formats = release.formats;
    dto.line = release_line(release);
    dto.tracks.reserve(release.tracks.size());
    for (const Track& track : release.tracks) dto.tracks.push_back(track_dto(track));
    // The sides come from a layout built here from the release, not from the track records filled
    // in above.
    dto.sides = side_dtos(build_layout(release));
    dto.has_cover = !release.images.empty();
    dto.attribution = attribution_text(release.id);
    return dto;
}

CandidateDto candidate_dto(const Candidate& candidate) {
    return CandidateDto{candidate.id,      candidate.url,   candidate.title,  candidate.year,
                        candidate.country, candidate.label, candidate.format, candidate.match};
}

// Sets nothing for candidates or the automatic choice, which keep their defaults. The release is
// copied into a summary, while the two texts are moved.
IdentifyResult identify_result_found(const Release& release, std::string from,
                                     std::optional<std::string> durations_note) {
    IdentifyResult result;
    result.release = release_summary(release);
    result.from = std::move(from);
    result.durations_note = std::move(durations_note);
    return result;
}

// The counterpart for an undecided search: the release fields keep their defaults. Rows stay in
// the order of `candidates`, so a position in that list also fits the rows.
IdentifyResult identify_result_candidates(std::span<const Candidate> candidates,
                                          std::optional<std::size_t> auto_index) {
    IdentifyResult result;
    std::vector<CandidateDto> rows;
    rows.reserve(candidates.size());
    for (const Candidate& candidate : candidates) rows.push_back(candidate_dto(candidate));
    result.candidates = std::move(rows);
    // Passed on as given, without comparing it to the number of rows; keeping it in range is up to
    // the caller.
    if (auto_index) result.auto_index = static_cast<std::uint64_t>(*auto_index);
    return result;
}

std::string identify_result_reply(const IdentifyResult& result) {
    return compact_json(record_json(result));
}

}  // namespace sondrel
