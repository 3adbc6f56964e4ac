// The App's record screen: the bodies of the record_* commands and the steps of the record_ready
// task under the lock.

#include "app/record/recording.hpp"
#include "app/review/start_review.hpp"
#include "app/state/app.hpp"

namespace sondrel {
namespace {

std::unexpected<std::string> not_ready() {
    return std::unexpected(std::string("get ready to record first"));
}

}  // namespace

bool App::is_recording() const {
    return m_recording && m_recording->recording();
}

std::expected<RecordJobInput, std::string> App::begin_record_ready() {
    if (is_recording()) return std::unexpected(std::string("already recording"));
    if (!m_release) return std::unexpected(std::string("find the release first"));
    // Copied, not moved: the App keeps its own release, which stop_recording later carries over to
    // the recorded file.
    Release release = *m_release;
    // The App lets go of its earlier input before the job opens the next one.
    m_recording.reset();
    // Makes each job begun earlier stale. Two opens in a row from 4 give jobs 5 and 6; if job 5
    // finishes last, finish_record_ready sees 5 against 6 and refuses it.
    ++m_record_generation;
    // The live view follows the record with the settings the review will use.
    return RecordJobInput{m_config, std::move(release), m_seams.open_input, m_record_generation,
                          review_analysis_options(m_config)};
}

std::expected<RecordReady, std::string> App::finish_record_ready(ReadyRecording ready) {
    if (ready.generation != m_record_generation || !ready.state) {
        // Dropping the state closes the input it opened.
        return std::unexpected(std::string("superseded by a later open"));
    }
    // Read the reply first: the move on the next line leaves ready.state null.
    RecordReady reply = ready_info(*ready.state);
    m_recording = std::move(ready.state);
    return reply;
}

std::expected<void, std::string> App::record_start() {
    if (!m_recording) return not_ready();
    return start_recording(*m_recording);
}

std::expected<RecordStatus, std::string> App::record_status() {
    if (!m_recording) return not_ready();
    return record_status_view(*m_recording, m_seams.now(), m_seams.now);
}

std::expected<std::vector<std::uint8_t>, std::string> App::record_waveform(std::uint32_t columns) {
    if (!m_recording) return not_ready();
    return record_waveform_bytes(*m_recording, columns, m_seams.now(), m_seams.now);
}

std::expected<void, std::string> App::record_keep() {
    if (!m_recording) return not_ready();
    // Without a countdown running, keep stays as it was and the call still succeeds, so a late
    // press cannot switch off a stop that has not been announced.
    if (m_recording->pending_stop) m_recording->keep = true;
    m_recording->pending_stop.reset();
    return {};
}

std::expected<void, std::string> App::record_hold(bool held) {
    if (!m_recording) return not_ready();
    m_recording->hold = held;
    // Cleared on hold and on release alike, so a countdown never resumes where it left off; after
    // a release a new one has to be set.
    m_recording->pending_stop.reset();
    return {};
}

std::expected<FilesState, std::string> App::stop_recording() {
    // Taking the state out first means the App has no recording from here on, even when finishing
    // fails. A second call gets the not_ready error.
    std::unique_ptr<RecordState> state = std::move(m_recording);
    if (!state) return not_ready();
    auto finished = finish_recording(*state);
    state.reset();  // releases the input
    if (!finished) return std::unexpected(finished.error());

    // The release is set aside while set_files replaces the files, then put back, so it survives
    // whatever set_files does to m_release. This and the notes are stored even if set_files fails;
    // its error goes back to the caller.
    std::optional<Release> release = std::move(m_release);
    auto files = set_files({std::move(finished->first)});
    m_release = std::move(release);
    m_recording_notes = std::move(finished->second);
    return files;
}

std::expected<void, std::string> App::discard_recording() {
    std::unique_ptr<RecordState> state = std::move(m_recording);
    if (!state) return not_ready();
    return state->recorder.discard();
}

void App::record_close() {
    // A running recording outlives the closing of the screen; only an idle input is released.
    if (m_recording && !m_recording->recording()) m_recording.reset();
}

}  // namespace sondrel
