/*
 * Runs the core's reading, identification and candidate fetch on inputs handed in by the caller,
 * and returns either a value for the App to store or an error text. For a search parse_source
 * comes first: it turns the page's kind and text into the IdentifySource that identify_job passes
 * on. Errors of the core go through desktop_error_text, while the refusals of parse_source leave
 * as they are written here.
 */
#include "app/jobs/jobs.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/records/desktop_wording.hpp"
#include "core/identify/release_ref.hpp"
#include "core/identify/request_progress.hpp"
#include "core/review/saved_cuts.hpp"
#include "core/util/text.hpp"

namespace sondrel {

std::expected<ReadRecordings, std::string> read_recordings_job(
    std::span<const std::filesystem::path> files, ProgressSink& sink) {
    auto loaded = analyze_files(files, sink);
    if (!loaded) return std::unexpected(desktop_error_text(loaded.error().message()));
    ReadRecordings read;
    // The shorter length bounds the loop, so both vectors can be indexed safely by i: 3 files with
    // 2 analyses would give 2 rows.
    const std::size_t rows = std::min(loaded->files.size(), loaded->analyses.size());
    read.rows.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
        read.rows.push_back(recording_info(loaded->files[i], loaded->analyses[i].format));
    // Moved only after the rows are built, because they are read from the same object.
    read.loaded = std::move(*loaded);
    return read;
}

std::expected<IdentifySource, std::string> parse_source(const SourceDto& source) {
    // Trimming comes first, so a text of nothing but blanks counts as empty in the checks below.
    const std::string_view text = trim_unicode(source.text);
    const auto nothing_to_search = [](std::string_view what) {
        return std::unexpected(fmt::format("{} has nothing to search for", what));
    };
    if (source.kind == "catno") {
        auto criteria = catno_source(text);
        if (!criteria) return nothing_to_search("the cat#");
        return IdentifySource{IdentifySource::Search{std::move(*criteria)}};
    }
    // A guess takes nothing from the text, so whatever the page sent with it is ignored.
    if (source.kind == "guess") return IdentifySource{IdentifySource::Guess{}};
    if (source.kind == "search") {
        auto criteria = search_source(text);
        if (!criteria) return nothing_to_search("the search");
        return IdentifySource{IdentifySource::Search{std::move(*criteria)}};
    }
    if (source.kind == "release") {
        if (text.empty()) return std::unexpected(std::string("enter a Discogs release ID or URL"));
        return IdentifySource{IdentifySource::Release{std::string(text)}};
    }
    if (source.kind == "barcode") {
        auto criteria = barcode_source(text);
        if (!criteria)
            return std::unexpected(fmt::format("'{}' is not a barcode: give its digits", text));
        return IdentifySource{IdentifySource::Search{std::move(*criteria)}};
    }
    return std::unexpected(fmt::format("unknown source '{}'", source.kind));
}

// Handed to identify as a callback by identify_job. The check for an empty list must stay ahead of
// front(), and the reported file name is derived from the first path alone.
std::optional<SavedRelease> saved_release_of(std::span<const std::filesystem::path> paths) {
    if (paths.empty()) return std::nullopt;
    const auto id = saved_release_id(paths);
    if (!id) return std::nullopt;
    return SavedRelease{*id, file_name_text(sidecar_path(paths.front()))};
}

std::expected<IdentifyOutcome, std::string> identify_job(const DiscogsClient& client,
                                                         const IdentifySource& source,
                                                         const LoadedRecordings* loaded,
                                                         ProgressSink& sink) {
    auto identified = identify(client, source, loaded, sink, saved_release_of);
    if (!identified)
        return std::unexpected(desktop_error_text(fmt_identify_error(identified.error())));
    return identify_outcome(std::move(*identified));
}

std::expected<IdentifyOutcome, std::string> fetch_candidate_job(
    const DiscogsClient& client, const IdentifyOutcome::Candidates& candidates, std::uint64_t id,
    ProgressSink& sink) {
    // Adapts the sink to the control that the request code expects; it refers to the sink, which
    // therefore has to outlive the fetch.
    SinkRequestControl control(sink);
    auto release = pick_candidate_release(candidates.releases, client, id, control);
    if (!release) return std::unexpected(desktop_error_text(release.error().message()));
    return IdentifyOutcome{IdentifyOutcome::Found{"your pick", std::nullopt, std::move(*release)}};
}

}  // namespace sondrel
