#pragma once
// The long commands' work, as the command layer runs it on a worker thread: take what the job
// needs under the App lock, run the job without it, store the result under the lock again. The
// lock is held only for those short steps. Every answer is the reply's JSON text or the error text
// the page shows; an exception inside the job is answered with the stop text of the call's task
// number `task` ("the step stopped unexpectedly: task {} panicked with message {}").

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/command_port.hpp"
#include "app/records/source_dto.hpp"
#include "app/records/write_options.hpp"
#include "app/state/app.hpp"

namespace sondrel {

using TaskAnswer = std::expected<std::string, std::string>;

// Reads the chosen files; the reply is the list of RecordingInfo. A failure keeps the recordings
// loaded before.
TaskAnswer load_recordings_task(AppHolder& holder, std::uint64_t task,
                                std::shared_ptr<ProgressChannel> progress);

// Identifies the release; the reply is an IdentifyResult. The loaded recordings are out of the
// App while the job runs and back in it whatever the job's end.
TaskAnswer find_release_task(AppHolder& holder, std::uint64_t task, const SourceDto& source,
                             std::shared_ptr<ProgressChannel> progress);

// Takes a candidate of the last identification's list; the reply is an IdentifyResult.
TaskAnswer pick_candidate_task(AppHolder& holder, std::uint64_t task, std::uint64_t id,
                               std::shared_ptr<ProgressChannel> progress);

// Writes the tracks of the accepted review; the reply is a WriteSummary. After a success the
// review is closed and the next write asks for acceptance again; after a failure both stay.
TaskAnswer write_tracks_task(AppHolder& holder, std::uint64_t task, const WriteOptions& options,
                             std::shared_ptr<ProgressChannel> progress);

}  // namespace sondrel
