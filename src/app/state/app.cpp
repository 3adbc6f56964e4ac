#include "app/state/app.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/review/start_review.hpp"
#include "core/identify/name_guess.hpp"
#include "core/review/saved_cuts.hpp"
#include "app/review/waveform_bytes.hpp"
#include "core/util/assert.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kNotice =
    "This application uses Discogs\u2019 API but is not affiliated with, sponsored or endorsed by "
    "Discogs. \u2018Discogs\u2019 is a trademark of Zink Media, LLC.";

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

SharedCancelFlag false_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace

std::string app_info_json(const AppInfo& info) {
    Json json = Json::object();
    json["version"] = info.version;
    json["config_file"] = info.config_file;
    json["cache_dir"] = info.cache_dir;
    json["notice"] = info.notice;
    return dump(json);
}

std::string analyze_result_json(const AnalyzeResult& result) {
    Json json = Json::object();
    json["notes"] = result.notes;
    json["warnings"] = result.warnings;
    json["missing_sides"] = result.missing_sides;
    json["review"] = review_view_record(result.review);
    return dump(json);
}

std::string startup_failure_line(const std::string& error) {
    return fmt::format("Sondrel can't start: {}\n", error);
}

App::App(Config config, ConfigPaths paths, AppSeams seams)
    : m_config(std::move(config)),
      m_paths(std::move(paths)),
      m_cancel(false_flag()),
      m_seams(std::move(seams)) {
    if (!m_seams.open_input) m_seams.open_input = make_input_opener();
}

std::expected<App, std::string> App::open(AppSeams seams) {
    auto paths = ConfigPaths::resolve();
    if (!paths) return std::unexpected(config_error_display(paths.error()));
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

std::expected<AnalyzeResult, std::string> App::open_review(bool fresh) {
    // Analyses read from other files than the chosen ones must not be paired with them.
    if (!m_recordings || m_recordings->files != m_files) {
        return std::unexpected(std::string("read the recordings first"));
    }
    if (!m_release) return std::unexpected(std::string("find the release first"));
    SONDREL_ASSERT(static_cast<bool>(m_seams.open_player), "the App has a playback output");
    // The review being replaced keeps the user's pending edits, and a normal start finds them.
    if (m_review) m_review->save_if_dirty();
    auto player = m_seams.open_player(m_files);
    if (!player) return std::unexpected(player.error());
    auto started = start_review(m_files, *m_recordings, *m_release, m_config, fresh,
                                std::move(*player), m_seams.now);
    if (!started) return std::unexpected(started.error());

    close_review();
    m_review = std::move(started->session);
    m_review_release_id = m_release->id;
    m_accepted.reset();
    AnalyzeResult result{std::move(started->notes), std::move(started->warnings),
                         started->missing_sides, std::move(started->view)};
    for (auto& note : m_recording_notes) result.notes.push_back(std::move(note));
    m_recording_notes.clear();
    return result;
}

std::expected<ReviewView, std::string> App::review_state() const {
    if (!m_review) return std::unexpected(std::string("no review is open"));
    return review_view(*m_review, "continue");
}

std::expected<ReviewView, std::string> App::apply_review_action(const ReviewAction& action) {
    if (!m_review) return std::unexpected(std::string("no review is open"));
    const ReviewOutcome outcome = m_review->apply(action);
    if (const Analysis* accepted = outcome.accepted()) {
        m_accepted = AcceptedReview{*accepted, m_review_release_id};
        return review_view(*m_review, "write");
    }
    if (outcome.is_quit()) {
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
    auto session = std::move(m_review);
    if (!session) return;
    session->save_if_dirty();
    session->apply(ReviewAction::Stop{});
}

std::expected<WriteJob, std::string> App::prepare_write(const WriteChoices& choices) {
    if (!m_accepted) return std::unexpected(std::string("accept the review first (Enter)"));
    if (!m_release) return std::unexpected(std::string("find the release first"));
    // A review accepted for an earlier release would pair its cuts with the wrong tracks.
    if (m_accepted->release_id != m_release->id) {
        return std::unexpected(std::string("accept the review first (Enter)"));
    }
    auto job =
        build_write_job(choices, m_config, m_files, *m_accepted, *m_release, m_seams.fetch_cover);
    if (!job) return job;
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
    if (m_review) m_review->tick(m_seams.now());
}

void App::cancel() {
    m_cancel->store(true);
}

SharedCancelFlag App::new_cancel_flag() {
    m_cancel = false_flag();
    return m_cancel;
}

void App::shut_down() {
    close_review();
    // A running recording is finished with its file kept.
    m_recording.reset();
}

std::expected<FilesState, std::string> App::set_files(std::vector<std::filesystem::path> paths) {
    if (is_recording()) return std::unexpected(std::string("stop the recording first"));
    m_recording.reset();
    FilesState state;
    for (const auto& path : paths) state.files.push_back(file_dto(path));
    state.saved_release = saved_release_id(paths);
    for (const SearchGuess& guess : guess_search_texts(paths)) {
        state.guesses.push_back(GuessDto{
            guess.text, guess.from == GuessFrom::FileNames ? "file names" : "folder name"});
    }
    choose_files(std::move(paths));
    return state;
}

void App::choose_files(std::vector<std::filesystem::path> files) {
    m_recording_notes.clear();
    m_recordings.reset();
    m_release.reset();
    m_files = std::move(files);
}

}  // namespace sondrel
