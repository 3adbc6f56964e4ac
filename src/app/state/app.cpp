/*
 * Holds the program's state and moves it through its stages: files are chosen, recordings loaded,
 * a release found or picked, a review opened and accepted, and an export prepared. Long jobs are
 * split in two: a begin step hands the job its inputs, a cancel flag and a generation number, and
 * a finish step stores the result only if that number is still current. Nothing here takes a lock,
 * so callers must hold the one in AppHolder around each step. Later stages check what the earlier
 * ones stored and answer with a text when it is missing.
 */
#include "app/state/app.hpp"

#include <fmt/format.h>

#include "app/page_schema.hpp"
#include "app/records/desktop_wording.hpp"
#include "app/records/json_reply.hpp"
#include "app/records/settings_view.hpp"
#include "app/review/start_review.hpp"
#include "app/review/waveform_bytes.hpp"
#include "core/export/export_commit.hpp"
#include "core/identify/release_fetch.hpp"
#include "core/identify/request_progress.hpp"
#include "core/util/assert.hpp"
#include "core/util/text.hpp"
#include "player/playback.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kNotice =
    "This application uses Discogs\u2019 API but is not affiliated with, sponsored or endorsed by "
    "Discogs. \u2018Discogs\u2019 is a trademark of Zink Media, LLC.";

// The real seams stand in for the ones a caller left empty.
AppSeams completed(AppSeams seams) {
    AppSeams real = default_seams();
    if (!seams.open_player) seams.open_player = std::move(real.open_player);
    if (!seams.open_input) seams.open_input = std::move(real.open_input);
    if (!seams.make_discogs) seams.make_discogs = std::move(real.make_discogs);
    if (!seams.now) seams.now = std::move(real.now);
    return seams;
}

}  // namespace

AppSeams default_seams() {
    AppSeams seams;
    seams.open_player = [](std::vector<std::filesystem::path> files)
        -> std::expected<std::unique_ptr<Player>, std::string> {
        return std::make_unique<AudioPlayer>(std::move(files));
    };
    seams.open_input = make_input_opener();
    seams.make_discogs = discogs_from_config;
    seams.now = ReviewSession::Clock::now;
    return seams;
}

std::shared_ptr<const DiscogsClient> discogs_from_config(const Config& config,
                                                         const ConfigPaths& paths) {
    ClientConfig client;
    client.environment_token = effective_discogs_token();
    client.settings_token = config.discogs_token;
    client.cache_ttl_hours = config.cache_ttl_hours;
    client.cache_dir = paths.cache_dir;
    client.environment_base_url = env_var("SONDREL_DISCOGS_URL");
    return std::make_shared<const DiscogsClient>(DiscogsClient::from_config(client, false));
}

std::string app_info_json(const AppInfo& info) {
    return compact_json(record_json(info));
}

std::string analyze_result_json(const AnalyzeResult& result) {
    return compact_json(record_json(result));
}

std::string startup_failure_line(const std::string& error) {
    return fmt::format("Sondrel can't start: {}\n", error);
}

// Members are initialised in the order the class declares them, not the order written here.
// m_config is declared before m_config_on_file, so config is copied before it is moved from;
// swapping the declarations would leave m_config with a moved-from value.
App::App(Config config, ConfigPaths paths, AppSeams seams)
    : m_config(config),
      m_config_on_file(std::move(config)),
      m_paths(std::move(paths)),
      m_cancel(make_cancel_flag()),
      m_seams(completed(std::move(seams))) {}

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

std::expected<App, std::string> App::open(AppSeams seams) {
    auto paths = ConfigPaths::resolve();
    if (!paths) return std::unexpected(config_error_display(paths.error()));
    // An export the last run died in leaves its album all old or all new before anything else. A
    // journal left alone stays on the disk, so the next export meets it again and its summary
    // carries the warning; there is nowhere to show one before the window opens.
    recover_interrupted_commits(export_journal_folder(*paths));
    return from_config(std::move(*paths), std::move(seams));
}

std::expected<App, std::string> App::from_config(ConfigPaths paths, AppSeams seams) {
    auto config = Config::parse(paths.config_file);
    if (!config) return std::unexpected(config_error_display(config.error()));
    return App(std::move(*config), std::move(paths), std::move(seams));
}

AppInfo App::info() const {
    return AppInfo{app_version(), display_path(m_paths.config_file),
                   display_path(m_paths.cache_dir), std::string(kNotice)};
}

std::expected<FilesState, std::string> App::set_files(std::vector<std::filesystem::path> paths) {
    if (is_recording()) return std::unexpected(std::string("stop the recording first"));
    m_recording.reset();
    // Built before choose_files, which takes the paths over.
    FilesState state = files_state(paths);
    choose_files(std::move(paths));
    return state;
}

// Leaves an open review and an accepted one alone. A load begun for the earlier files is not
// cancelled and may still store its recordings afterwards; the comparison of file lists in
// open_review then refuses them.
void App::choose_files(std::vector<std::filesystem::path> files) {
    m_recording_notes.clear();
    m_recordings.reset();
    m_candidates.reset();
    m_release.reset();
    m_files = std::move(files);
}

std::expected<AnalyzeResult, std::string> App::open_review(bool fresh) {
    // Analyses read from other files than the chosen ones must not be paired with them.
    if (!m_recordings || m_recordings->files != m_files) {
        return std::unexpected(std::string("read the recordings first"));
    }
    if (!m_release) return std::unexpected(std::string("find the release first"));
    // The review being replaced keeps the user's pending edits, and a normal start finds them.
    if (m_review) m_review->save_if_dirty();
    auto player = m_seams.open_player(m_files);
    if (!player) return std::unexpected(player.error());
    auto started = start_review(m_files, *m_recordings, *m_release, m_config, fresh,
                                std::move(*player), m_seams.now);
    if (!started) return std::unexpected(started.error());

    // The old review is closed only once the new session exists, so every failure above returns
    // with the old review still open.
    close_review();
    m_review = std::move(started->session);
    m_review_release_id = m_release->id;
    // The acceptance belonged to the review just replaced, so the new one has to be accepted
    // before a write.
    m_accepted.reset();
    AnalyzeResult result{std::move(started->notes), std::move(started->warnings),
                         started->missing_sides, std::move(started->view)};
    // The notes of a recording are handed over with the first review opened after it and then
    // cleared, so a second start does not repeat them. A failed start returns earlier and keeps
    // them.
    for (auto& note : m_recording_notes) result.notes.push_back(std::move(note));
    m_recording_notes.clear();
    return result;
}

std::expected<ReviewView, std::string> App::review_state() const {
    if (!m_review) return std::unexpected(std::string("no review is open"));
    return review_view(*m_review, "continue");
}

std::expected<ReviewView, std::string> App::apply_review_action(const ActionDto& action) {
    return apply_review_action(to_review_action(action));
}

// An accepted review stays open, so the user can go on editing and accept again; only quitting
// closes it here.
std::expected<ReviewView, std::string> App::apply_review_action(const ReviewAction& action) {
    if (!m_review) return std::unexpected(std::string("no review is open"));
    const ReviewOutcome outcome = m_review->apply(action);
    if (const Analysis* accepted = outcome.accepted()) {
        // Copies the analysis, and pairs it with the release the review was started for rather
        // than m_release, which a later search may have changed. prepare_write compares the two.
        m_accepted = AcceptedReview{*accepted, m_review_release_id};
        return review_view(*m_review, "write");
    }
    if (outcome.is_quit()) {
        // The view has to be taken before close_review, which empties m_review.
        ReviewView view = review_view(*m_review, "quit");
        close_review();
        return view;
    }
    return review_view(*m_review, "continue");
}

std::expected<std::vector<std::uint8_t>, std::string> App::review_waveform(std::uint32_t columns) {
    if (!m_review) return std::unexpected(std::string("no review is open"));
    return review_waveform_bytes(*m_review, columns);
}

std::optional<Playhead> App::review_playhead() const {
    if (!m_review) return std::nullopt;
    return m_review->playhead();
}

void App::close_review() {
    // m_review is empty from here on, and the session is destroyed when this function returns. A
    // second call finds nothing and returns, so finish_write and shut_down can call this without
    // asking whether a review is open.
    auto session = std::move(m_review);
    if (!session) return;
    session->save_if_dirty();
    session->apply(ReviewAction::Stop{});
}

Settings App::get_settings() const {
    return settings_view(m_config);
}

std::expected<Settings, std::string> App::save_settings(const Settings& settings) {
    auto saved = save_settings_form(m_config, m_config_on_file, settings, m_paths.config_file,
                                    process_environment());
    // A refused save keeps the present client. After a successful one, jobs that already hold the
    // old client keep it alive through their own shared_ptr.
    if (!saved) return saved;
    // The next Discogs job builds its client from the new token and cache hours.
    m_discogs.reset();
    return saved;
}

std::expected<WriteDefaults, std::string> App::write_defaults() const {
    // A null pointer stands for no accepted review.
    return write_defaults_view(m_config, m_files, m_accepted ? &*m_accepted : nullptr);
}

void App::cancel() {
    m_cancel->store(true);
    // Earlier jobs too: the page waits for one job at a time, so any other still running was left
    // behind (a search started twice, say) and would only hold a worker and Discogs's turns.
    for (const auto& held : m_job_flags) {
        // The list holds weak pointers, so lock gives null for a job that has ended and dropped
        // its flag.
        if (const CancelFlag flag = held.lock()) flag->store(true);
    }
}

CancelFlag App::new_cancel_flag() {
    // The App itself still holds the previous flag during this pass, so that entry is dropped at
    // the next call at the earliest, even if its job has ended.
    std::erase_if(m_job_flags, [](const auto& held) { return held.expired(); });
    // A new flag object, not false stored into the old one: that would bring a cancelled job back
    // to life if it had not yet looked at its flag.
    m_cancel = make_cancel_flag();
    m_job_flags.push_back(m_cancel);
    return m_cancel;
}

LoadInput App::begin_load() {
    // The files are copied, so the job can read them without the lock. Raising the generation
    // makes any earlier load out of date at once, before this one has a result.
    return LoadInput{m_files, new_cancel_flag(), ++m_load_generation};
}

std::expected<void, std::string> App::finish_load(LoadedRecordings recordings,
                                                  std::uint64_t generation) {
    // With loads 1 and 2 started, load 1 is refused here even if it ends last, because
    // m_load_generation is already 2.
    if (generation != m_load_generation)
        return std::unexpected(std::string("superseded by a later load"));
    m_recordings = std::move(recordings);
    return {};
}

// Makes no generation check, so it replaces whatever is stored.
void App::finish_load(LoadedRecordings recordings) {
    m_recordings = std::move(recordings);
}

FindInput App::begin_find() {
    FindInput input{discogs(), std::move(m_recordings), new_cancel_flag(), ++m_identify_generation};
    // Moving from an optional leaves it holding a moved-from value, not empty. Without this reset
    // finish_find would take that for newer recordings and drop the real ones, and open_review
    // would not see that they are lent out.
    m_recordings.reset();
    return input;
}

void App::finish_find(std::optional<LoadedRecordings> recordings) {
    // Does not look at the generation, so a search that was overtaken or failed still returns its
    // recordings.
    if (!m_recordings) m_recordings = std::move(recordings);
}

std::expected<PickInput, std::string> App::begin_pick() {
    if (!m_candidates) return std::unexpected(std::string("no candidates to pick from"));
    // The candidates are copied, not lent like the recordings, so another pick can follow a failed
    // one.
    return PickInput{discogs(), *m_candidates, new_cancel_flag(), ++m_identify_generation};
}

std::expected<IdentifyResult, std::string> App::finish_identify(IdentifyOutcome outcome,
                                                                std::uint64_t generation) {
    // Finds and picks draw from one counter: if a find gets 3 and a pick then gets 4, the find's
    // outcome is refused when it arrives.
    if (generation != m_identify_generation)
        return std::unexpected(std::string("superseded by a later search"));
    return store_identify_outcome(std::move(outcome));
}

// Keeps at most one of m_release and m_candidates set: a found release clears the candidates, and
// a new list of candidates clears the release, so open_review and prepare_write refuse until one
// is picked.
IdentifyResult App::store_identify_outcome(IdentifyOutcome outcome) {
    if (auto* found = std::get_if<IdentifyOutcome::Found>(&outcome.value)) {
        IdentifyResult result =
            identify_result_found(found->release, std::move(found->from), found->durations_note);
        // The release is moved only after the result has been built from it; the candidates below
        // follow the same order.
        m_release = std::move(found->release);
        m_candidates.reset();
        return result;
    }
    auto& candidates = std::get<IdentifyOutcome::Candidates>(outcome.value);
    IdentifyResult result =
        identify_result_candidates(candidates.candidates, candidates.auto_index);
    m_candidates = std::move(candidates);
    m_release.reset();
    return result;
}

std::shared_ptr<const DiscogsClient> App::discogs() {
    // Built from the settings of this moment and then kept until save_settings drops it.
    if (!m_discogs) m_discogs = m_seams.make_discogs(m_config, m_paths);
    return m_discogs;
}

// The checks run from the user's missing steps to the export slot, and the App's own state is not
// changed by a refusal apart from the client that may have been built.
std::expected<WriteJob, std::string> App::prepare_write(const WriteOptions& options) {
    // Built before the checks: a refused write still leaves the client for the next one.
    std::shared_ptr<const DiscogsClient> client = discogs();
    if (!m_accepted) return std::unexpected(std::string("accept the review first (Enter)"));
    if (!m_release) return std::unexpected(std::string("find the release first"));
    // A review accepted for an earlier release would pair its cuts with the wrong tracks.
    if (m_accepted->release_id != m_release->id) {
        return std::unexpected(std::string("accept the review first (Enter)"));
    }
    CoverFetcher fetch_cover;
    if (client) {
        // Captures its own shared_ptr, so the client lives as long as the job even if a settings
        // save drops m_discogs. Without a client the fetcher stays empty.
        fetch_cover = [client](const Release& release, ProgressSink& sink) {
            SinkRequestControl control(sink);
            return fetch_cover_art(*client, release, control);
        };
    }
    auto job = build_write_job(options, m_config, m_files, *m_accepted, *m_release,
                               std::move(fetch_cover));
    if (!job) return job;
    job->settings.journal_dir = export_journal_folder(m_paths);
    // Taken last, so none of the refusals above can leave the slot occupied. The job then owns it,
    // which keeps a second export out while the first holds it.
    auto slot = ExportSlot::take(m_exporting);
    if (!slot) return std::unexpected(std::string("a write is already running"));
    job->slot = std::move(*slot);
    return job;
}

void App::finish_write() {
    m_accepted.reset();
    close_review();
}

void App::tick() {
    // Uses the same clock seam the session was given, so a test's clock drives both.
    if (m_review) m_review->tick(m_seams.now());
}

void App::shut_down() {
    // Comes first so that pending edits are saved before the recording and the jobs are ended.
    close_review();
    // A running recording is finished with its file kept.
    m_recording.reset();
    // A running job stops; a write removes its temporary files on the way out.
    cancel();
}

}  // namespace sondrel
