#pragma once
// The long jobs of reading the recordings and identifying the release. They run on a worker
// thread without the App lock, on what the App handed them, and answer texts ready for the page.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/records/page_records.hpp"
#include "app/records/release_records.hpp"
#include "app/records/source_dto.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/discogs/client.hpp"
#include "core/identify/identify.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

struct ReadRecordings {
    LoadedRecordings loaded;
    std::vector<RecordingInfo> rows;  // one per file, in file order
};

// Reads and analyses every file, one thread each, reporting "reading" and stopping when the sink
// says cancelled. Errors: "no files given", "cancelled", a recording's own text.
std::expected<ReadRecordings, std::string> read_recordings_job(
    std::span<const std::filesystem::path> files, ProgressSink& sink);

// What the user typed, as a source to identify from; refuses an empty or malformed text and an
// unknown kind. The texts are the page's own and are not reworded.
std::expected<IdentifySource, std::string> parse_source(const SourceDto& source);

// The release of valid saved cuts beside the recordings, with that file's name.
std::optional<SavedRelease> saved_release_of(std::span<const std::filesystem::path> paths);

// Identification; `loaded` is null when no recordings are loaded.
std::expected<IdentifyOutcome, std::string> identify_job(const DiscogsClient& client,
                                                         const IdentifySource& source,
                                                         const LoadedRecordings* loaded,
                                                         ProgressSink& sink);

// The picked candidate's release, from those fetched with the list when there, else from Discogs,
// reporting only its waits before a retry; a cancel ends the fetch.
std::expected<IdentifyOutcome, std::string> fetch_candidate_job(
    const DiscogsClient& client, const IdentifyOutcome::Candidates& candidates, std::uint64_t id,
    ProgressSink& sink);

}  // namespace sondrel
