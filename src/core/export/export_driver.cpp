#include "core/export/export_driver.hpp"

#include <unordered_set>

#include "core/export/album_gain.hpp"
#include "core/export/export_commit.hpp"
#include "core/export/export_plan.hpp"
#include "core/export/picture.hpp"
#include "core/export/write_jobs.hpp"
#include "core/util/text.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace fs = std::filesystem;
namespace {

// A cover file must not land on a track (a track titled "folder" under a template ending in
// "{title}.jpg"): the commit would replace what it just put in place. Two covers on one path are
// the same bytes, so they do not collide.
std::expected<void, ExportError> check_cover_collisions(const std::vector<TrackJob>& jobs,
                                                        const std::vector<fs::path>& covers) {
    std::unordered_set<std::string> keys;
    for (const auto& job : jobs) keys.insert(path_key(job.written.path));
    for (const auto& cover : covers)
        if (keys.contains(path_key(cover))) return std::unexpected(ExportError::collision(cover));
    return {};
}

// Each target with the temporary name an earlier export would have used for it.
std::vector<std::pair<fs::path, fs::path>> earlier_temporaries(const std::vector<TrackJob>& jobs,
                                                               const std::vector<fs::path>& covers,
                                                               std::string_view ext) {
    std::vector<std::pair<fs::path, fs::path>> pairs;
    for (const auto& job : jobs)
        pairs.emplace_back(temporary_track_path(job.written.path, ext), job.written.path);
    for (const auto& cover : covers) pairs.emplace_back(temporary_cover_path(cover), cover);
    return pairs;
}

}  // namespace

std::expected<WriteReport, ExportError> export_tracks(const Analysis& analysis,
                                                      const Release& release,
                                                      const ExportSettings& settings,
                                                      ProgressSink& sink) {
    // A commit the process died in is finished or undone before anything here looks at a target.
    recover_interrupted_commits(settings.journal_dir);

    std::optional<AlbumGain> gain;
    if (settings.normalize) {
        gain = SONDREL_TRY(measure_album_gain(
            analysis, settings.true_peak ? PeakKind::True : PeakKind::Sample, sink));
    }

    std::vector<TrackJob> jobs = SONDREL_TRY(plan_tracks(
        analysis, release, settings, gain ? std::optional(gain->factor) : std::nullopt));

    std::vector<fs::path> finals;
    finals.reserve(jobs.size());
    for (const auto& job : jobs) finals.push_back(job.written.path);
    std::vector<fs::path> covers;
    if (settings.cover)
        covers = cover_file_paths(track_folders(finals, settings.out_dir), *settings.cover);
    SONDREL_TRY_VOID(check_cover_collisions(jobs, covers));

    // A temporary name must not be another target's name (a title can make it one).
    std::vector<fs::path> targets = finals;
    targets.insert(targets.end(), covers.begin(), covers.end());
    PlannedNames planned(targets);
    const std::string ext = settings.flac ? "flac" : "wav";
    for (auto& job : jobs)
        job.temp_path = planned.free_name(job.temp_path, job.written.path, ".part." + ext);

    // An export killed in its commit leaves backups and temporaries; the user's old file comes back
    // before anything is checked or written.
    clear_interrupted_commit(earlier_temporaries(jobs, covers, ext), planned);

    if (!settings.overwrite) {
        std::vector<fs::path> existing = existing_paths(finals);
        for (auto& cover : existing_paths(covers)) existing.push_back(std::move(cover));
        if (!existing.empty()) return std::unexpected(ExportError::exists(std::move(existing)));
    }

    // From here on every way out that is not a finished commit rolls back.
    ExportCommit commit(std::move(planned), settings.journal_dir);

    std::optional<CoverPicture> picture;
    if (settings.cover) {
        auto built =
            cover_picture(*settings.cover, settings.flac ? TrackFormat::Flac : TrackFormat::Wav);
        if (!built)
            return std::unexpected(
                ExportError::tag(settings.out_dir, "cover art: " + std::move(built).error()));
        picture = std::move(*built);
    }

    for (const auto& job : jobs) {
        const fs::path& final_path = job.written.path;
        SONDREL_TRY_VOID(commit.prepare_folder(
            final_path.has_parent_path() ? final_path.parent_path() : settings.out_dir));
    }

    for (const auto& job : jobs) commit.add_clean_up(job.temp_path);
    const CoverPicture* embedded = picture ? &*picture : nullptr;
    auto errors = write_jobs(jobs, settings, embedded, sink);
    if (!errors.empty()) return std::unexpected(std::move(errors.front().second));
    if (sink.cancelled()) return std::unexpected(ExportError::cancelled());

    for (const auto& job : jobs) commit.add_pair(job.temp_path, job.written.path);
    for (const auto& cover : covers)
        SONDREL_TRY_VOID(commit.write_cover(cover, settings.cover->bytes));
    SONDREL_TRY_VOID(commit.commit());
    commit.finish();

    WriteReport report;
    if (gain) report.gain_db = report_gain_db(gain->gain_db);
    report.tracks.reserve(jobs.size());
    for (auto& job : jobs) report.tracks.push_back(std::move(job.written));
    report.covers = std::move(covers);
    report.true_peak = settings.normalize && settings.true_peak;
    return report;
}

}  // namespace sondrel
