#pragma once
// The program's state: one App per process, behind one lock, reached by every command and by the
// ticker. Tests build it with fakes in place of the playback output and the clock.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/record/record_job.hpp"
#include "app/record/record_records.hpp"
#include "app/records/page_records.hpp"
#include "app/review/review_view.hpp"
#include "app/state/accepted_review.hpp"
#include "app/write/write_job.hpp"
#include "core/analysis/analysis.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"
#include "core/review/player.hpp"
#include "core/review/session.hpp"
#include "core/settings/config.hpp"
#include "core/settings/folders.hpp"

namespace sondrel {

using SharedCancelFlag = std::shared_ptr<std::atomic<bool>>;

// What the App reaches the outside world through.
struct AppSeams {
    // Opens the playback output over the chosen recordings; the error is a message text.
    std::function<std::expected<std::unique_ptr<Player>, std::string>(
        std::vector<std::filesystem::path>)>
        open_player;
    ReviewSession::NowFunction now = ReviewSession::Clock::now;
    // Stands in for the Discogs client's cover download.
    CoverFetcher fetch_cover;
    // Opens the recording input; none: the system's devices.
    InputOpener open_input;
};

struct AppInfo {
    std::string version;
    std::string config_file;
    std::string cache_dir;
    std::string notice;
};

// "0.4.0 (xxxxxxx)" with the short commit id of the build.
std::string app_version();
std::string app_info_json(const AppInfo& info);

struct AnalyzeResult {
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
    std::uint64_t missing_sides = 0;
    ReviewView review;
};
std::string analyze_result_json(const AnalyzeResult& result);

class App {
public:
    // Reads the settings from the resolved folders; the error is the start-up text.
    static std::expected<App, std::string> open(AppSeams seams);
    static std::expected<App, std::string> from_config(ConfigPaths paths, AppSeams seams);

    AppInfo info() const;

    std::expected<AnalyzeResult, std::string> open_review(bool fresh);
    std::expected<ReviewView, std::string> review_state() const;
    std::expected<ReviewView, std::string> apply_review_action(const ReviewAction& action);
    std::expected<std::vector<std::uint8_t>, std::string> review_waveform(std::uint32_t columns);
    std::optional<Playhead> review_playhead() const;
    // Saves pending edits, stops playback and drops the review; the accepted review stays.
    void close_review();
    // The ticker's step: lets the open review save edits older than half a second.
    void tick();
    // Copies what the write job needs; refuses a review accepted for another release and a second
    // export while one runs.
    std::expected<WriteJob, std::string> prepare_write(const WriteChoices& choices);
    // After a successful write: the next write asks for acceptance again.
    void finish_write();
    // Stores true into the current job's flag.
    void cancel();
    // A fresh flag for a new long job; the previous job keeps its own.
    SharedCancelFlag new_cancel_flag();
    // What closing the program must not lose.
    void shut_down();

    // Replaces the chosen files and forgets what belonged to the old ones; refused while recording.
    std::expected<FilesState, std::string> set_files(std::vector<std::filesystem::path> paths);
    // The chosen files; the recording layer and the file commands replace them.
    void choose_files(std::vector<std::filesystem::path> files);

    // The record screen (defined in app/record/app_recording.cpp).
    std::expected<RecordJobInput, std::string> begin_record_ready();
    std::expected<RecordReady, std::string> finish_record_ready(ReadyRecording ready);
    std::expected<void, std::string> record_start();
    std::expected<RecordStatus, std::string> record_status();
    std::expected<std::vector<std::uint8_t>, std::string> record_waveform(std::uint32_t columns);
    std::expected<void, std::string> record_keep();
    std::expected<void, std::string> record_hold(bool held);
    std::expected<FilesState, std::string> stop_recording();
    std::expected<void, std::string> discard_recording();
    void record_close();
    bool is_recording() const;
    const std::vector<std::string>& recording_notes() const { return m_recording_notes; }
    void store_recordings(LoadedRecordings recordings) { m_recordings = std::move(recordings); }
    void store_release(Release release) { m_release = std::move(release); }

    const Config& config() const { return m_config; }
    const ConfigPaths& paths() const { return m_paths; }
    const std::vector<std::filesystem::path>& files() const { return m_files; }
    const std::optional<LoadedRecordings>& recordings() const { return m_recordings; }
    const std::optional<Release>& release() const { return m_release; }
    const std::optional<AcceptedReview>& accepted() const { return m_accepted; }
    bool review_open() const { return m_review != nullptr; }

private:
    App(Config config, ConfigPaths paths, AppSeams seams);

    Config m_config;
    std::optional<Release> m_release;
    std::unique_ptr<ReviewSession> m_review;
    std::unique_ptr<RecordState> m_recording;
    std::uint64_t m_review_release_id = 0;  // the release the open review was started for
    ConfigPaths m_paths;
    std::vector<std::filesystem::path> m_files;
    std::vector<std::string> m_recording_notes;
    std::optional<LoadedRecordings> m_recordings;
    std::optional<AcceptedReview> m_accepted;
    SharedCancelFlag m_cancel;
    std::uint64_t m_record_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_exporting = std::make_shared<std::atomic<bool>>(false);
    AppSeams m_seams;
};

// The one App behind its one lock. The lock is a plain mutex: a holder that stopped on an
// internal assertion leaves it usable.
struct AppHolder {
    explicit AppHolder(App state) : app(std::move(state)) {}
    std::mutex mutex;
    App app;
};

// "Sondrel can't start: {}" with the error text, as written to standard error.
std::string startup_failure_line(const std::string& error);

}  // namespace sondrel
