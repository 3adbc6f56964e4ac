#pragma once
// The program's state: one App per process, behind one lock, reached by every command and by the
// ticker. What it reaches the outside world through (the playback output, the recording input, the
// Discogs client, the clock) comes in at construction, so tests drive the real App with fakes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/record/record_job.hpp"
#include "app/record/record_records.hpp"
#include "app/records/action_dto.hpp"
#include "app/records/page_records.hpp"
#include "app/records/progress_channel.hpp"
#include "app/records/release_records.hpp"
#include "app/records/settings_record.hpp"
#include "app/records/write_options.hpp"
#include "app/records/write_records.hpp"
#include "app/review/review_view.hpp"
#include "app/state/accepted_review.hpp"
#include "app/write/write_job.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/discogs/client.hpp"
#include "core/release/release.hpp"
#include "core/review/player.hpp"
#include "core/review/session.hpp"
#include "core/settings/config.hpp"
#include "core/settings/folders.hpp"
#include "player/open_input.hpp"

namespace sondrel {

// Opens the playback output over the chosen recordings; the error is a message text.
using PlayerOpener = std::function<std::expected<std::unique_ptr<Player>, std::string>(
    std::vector<std::filesystem::path>)>;

// Builds the Discogs client from the settings and the folders.
using DiscogsFactory =
    std::function<std::shared_ptr<const DiscogsClient>(const Config&, const ConfigPaths&)>;

// What the App reaches the outside world through. An empty member takes the real one.
struct AppSeams {
    PlayerOpener open_player;
    InputOpener open_input;
    DiscogsFactory make_discogs;
    ReviewSession::NowFunction now;
};

// The real ones: the default audio output, the system's inputs, Discogs as the settings and the
// environment say, the steady clock.
AppSeams default_seams();

// The client DiscogsClient::from_config builds from the settings, the environment and the cache
// folder, caching on.
std::shared_ptr<const DiscogsClient> discogs_from_config(const Config& config,
                                                         const ConfigPaths& paths);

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

// What the load job takes out of the App; `generation` tells a later load's result from its own.
struct LoadInput {
    std::vector<std::filesystem::path> files;
    CancelFlag cancel;
    std::uint64_t generation = 0;
};

// What the identification job takes out of the App; the recordings go back when it ends.
struct FindInput {
    std::shared_ptr<const DiscogsClient> client;
    std::optional<LoadedRecordings> recordings;
    CancelFlag cancel;
    std::uint64_t generation = 0;  // of the identifications, shared with the picks
};

// What the pick job takes out of the App.
struct PickInput {
    std::shared_ptr<const DiscogsClient> client;
    IdentifyOutcome::Candidates candidates;
    CancelFlag cancel;
    std::uint64_t generation = 0;  // of the identifications, shared with the finds
};

class App {
public:
    // Finishes or undoes an export the last run died in, then reads the settings from the
    // resolved folders; the error is the start-up text.
    static std::expected<App, std::string> open(AppSeams seams = {});
    static std::expected<App, std::string> from_config(ConfigPaths paths, AppSeams seams = {});

    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    // --- Synchronous commands ---
    AppInfo info() const;
    // Refused while a recording runs; forgets what belonged to the files chosen before.
    std::expected<FilesState, std::string> set_files(std::vector<std::filesystem::path> paths);
    std::expected<AnalyzeResult, std::string> open_review(bool fresh);
    std::expected<ReviewView, std::string> review_state() const;
    std::expected<ReviewView, std::string> apply_review_action(const ActionDto& action);
    std::expected<ReviewView, std::string> apply_review_action(const ReviewAction& action);
    std::expected<std::vector<std::uint8_t>, std::string> review_waveform(std::uint32_t columns);
    std::optional<Playhead> review_playhead() const;
    // Saves pending edits, stops playback and drops the review; the accepted review stays.
    void close_review();
    Settings get_settings() const;
    // All or nothing; the settings file is read again and only what the form changed is written
    // over it. Error texts come reworded for the window.
    std::expected<Settings, std::string> save_settings(const Settings& settings);
    std::expected<WriteDefaults, std::string> write_defaults() const;
    // Stores true into the flag of every long job still running, so that jobs the page started
    // before the current one and no longer waits for end too.
    void cancel();

    // --- Steps of the long jobs' tasks, each taken under the lock ---
    // A fresh flag for a new long job; the previous job keeps its own, and a cancel reaches both.
    CancelFlag new_cancel_flag();
    LoadInput begin_load();
    // Stores the job's recordings unless a later load has started since: "superseded by a later
    // load", and the later one's result stands.
    std::expected<void, std::string> finish_load(LoadedRecordings recordings,
                                                 std::uint64_t generation);
    // Stores recordings as they are (seeding).
    void finish_load(LoadedRecordings recordings);
    // Takes the loaded recordings out of the App until finish_find puts them back.
    FindInput begin_find();
    // Puts the lent recordings back unless others were stored meanwhile, which are newer.
    void finish_find(std::optional<LoadedRecordings> recordings);
    std::expected<PickInput, std::string> begin_pick();
    // Stores a find's or a pick's outcome unless a later find or pick has started since:
    // "superseded by a later search".
    std::expected<IdentifyResult, std::string> finish_identify(IdentifyOutcome outcome,
                                                               std::uint64_t generation);
    IdentifyResult store_identify_outcome(IdentifyOutcome outcome);
    // Copies what the write job needs; refuses a review accepted for another release and a second
    // export while one runs.
    std::expected<WriteJob, std::string> prepare_write(const WriteOptions& options);
    // After a successful write: the next write asks for acceptance again.
    void finish_write();
    // The shared client, built on first use.
    std::shared_ptr<const DiscogsClient> discogs();

    // --- The ticker and the end of the program ---
    // Lets the open review save edits older than half a second.
    void tick();
    // What closing the program must not lose: the open review's pending edits.
    void shut_down();

    // --- The record screen (app/record/app_recording.cpp) ---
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

    // --- Seeding the state directly, past the commands (tests and benchmarks) ---
    // Forgets the loaded recordings, the candidates, the release and the recording's notes.
    void choose_files(std::vector<std::filesystem::path> files);
    void store_recordings(LoadedRecordings recordings) { m_recordings = std::move(recordings); }
    void store_release(Release release) { m_release = std::move(release); }

    // --- Reading the state ---
    const Config& config() const { return m_config; }
    const ConfigPaths& paths() const { return m_paths; }
    const std::vector<std::filesystem::path>& files() const { return m_files; }
    const std::optional<LoadedRecordings>& recordings() const { return m_recordings; }
    const std::optional<Release>& release() const { return m_release; }
    const std::optional<IdentifyOutcome::Candidates>& candidates() const { return m_candidates; }
    const std::optional<AcceptedReview>& accepted() const { return m_accepted; }
    bool review_open() const { return m_review != nullptr; }
    bool is_recording() const;
    // True while an export holds its slot, up to the removal of its temporary files.
    std::shared_ptr<const std::atomic<bool>> export_busy() const { return m_exporting; }
    const std::vector<std::string>& recording_notes() const { return m_recording_notes; }

private:
    App(Config config, ConfigPaths paths, AppSeams seams);

    Config m_config;
    // The settings as this program last read the file or wrote it; a save writes over the file only
    // what its form changed against these, so another program's saves in between stay.
    Config m_config_on_file;
    std::optional<IdentifyOutcome::Candidates> m_candidates;
    std::optional<Release> m_release;
    std::unique_ptr<ReviewSession> m_review;
    std::unique_ptr<RecordState> m_recording;
    std::uint64_t m_review_release_id = 0;  // the release the open review was started for
    ConfigPaths m_paths;
    std::vector<std::filesystem::path> m_files;
    std::vector<std::string> m_recording_notes;
    std::optional<LoadedRecordings> m_recordings;
    std::optional<AcceptedReview> m_accepted;
    CancelFlag m_cancel;
    // Every long job's flag, kept only while the job holds it.
    std::vector<std::weak_ptr<std::atomic<bool>>> m_job_flags;
    std::uint64_t m_load_generation = 0;
    std::uint64_t m_identify_generation = 0;
    std::shared_ptr<const DiscogsClient> m_discogs;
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
