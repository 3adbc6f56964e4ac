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

// Everything the export decides before it touches a target.
struct ExportPlan {
    std::optional<AlbumGain> gain;
    std::vector<TrackJob> jobs;
    std::vector<fs::path> finals;  // the jobs' final paths, in plan order
    std::vector<fs::path> covers;
    PlannedNames planned;
};

std::string track_ext(const ExportSettings& settings) {
    return settings.flac ? "flac" : "wav";
}

// The album gain, the jobs with their temporary names, and the cover paths, checked for
// collisions.
std::expected<ExportPlan, ExportError> plan_export(const Analysis& analysis, const Release& release,
                                                   const ExportSettings& settings,
                                                   ProgressSink& sink) {
    ExportPlan plan;
    if (settings.normalize) {
        plan.gain = SONDREL_TRY(measure_album_gain(
            analysis, settings.true_peak ? PeakKind::True : PeakKind::Sample, sink));
    }

    plan.jobs = SONDREL_TRY(plan_tracks(
        analysis, release, settings, plan.gain ? std::optional(plan.gain->factor) : std::nullopt));

    plan.finals.reserve(plan.jobs.size());
    for (const auto& job : plan.jobs) plan.finals.push_back(job.written.path);
    if (settings.cover)
        plan.covers =
            cover_file_paths(track_folders(plan.finals, settings.out_dir), *settings.cover);
    SONDREL_TRY_VOID(check_cover_collisions(plan.jobs, plan.covers));

    // A temporary name must not be another target's name (a title can make it one).
    std::vector<fs::path> targets = plan.finals;
    targets.insert(targets.end(), plan.covers.begin(), plan.covers.end());
    plan.planned = PlannedNames(targets);
    const std::string ext = track_ext(settings);
    for (auto& job : plan.jobs)
        job.temp_path = plan.planned.free_name(job.temp_path, job.written.path, ".part." + ext);
    return plan;
}

// Without `overwrite`, every target at which something exists, tracks first.
std::expected<void, ExportError> refuse_existing(const ExportPlan& plan,
                                                 const ExportSettings& settings) {
    if (settings.overwrite) return {};
    std::vector<fs::path> existing = existing_paths(plan.finals);
    for (auto& cover : existing_paths(plan.covers)) existing.push_back(std::move(cover));
    if (!existing.empty()) return std::unexpected(ExportError::exists(std::move(existing)));
    return {};
}

// The picture every track embeds, none without a cover.
std::expected<std::optional<CoverPicture>, ExportError> embedded_picture(
    const ExportSettings& settings) {
    if (!settings.cover) return std::nullopt;
    auto built =
        cover_picture(*settings.cover, settings.flac ? TrackFormat::Flac : TrackFormat::Wav);
    if (!built)
        return std::unexpected(
            ExportError::tag(settings.out_dir, "cover art: " + std::move(built).error()));
    return std::optional(std::move(*built));
}

// Folders, tracks, covers and the commit; any way out before `finish()` rolls back.
std::expected<void, ExportError> write_and_commit(ExportPlan& plan, const ExportSettings& settings,
                                                  ProgressSink& sink, ExportCommit& commit) {
    std::optional<CoverPicture> picture = SONDREL_TRY(embedded_picture(settings));

    for (const auto& job : plan.jobs) {
        const fs::path& final_path = job.written.path;
        SONDREL_TRY_VOID(commit.prepare_folder(
            final_path.has_parent_path() ? final_path.parent_path() : settings.out_dir));
    }

    // Named in the journal before they exist, so that a start clears what a kill leaves.
    std::vector<std::pair<fs::path, fs::path>> temporaries;
    for (const auto& job : plan.jobs) temporaries.emplace_back(job.temp_path, job.written.path);
    SONDREL_TRY_VOID(commit.make_temporaries(temporaries, plan.covers));
    for (auto& job : plan.jobs) job.temp_file = ExistingFile::Truncate;
    const CoverPicture* embedded = picture ? &*picture : nullptr;
    auto errors = write_jobs(plan.jobs, settings, embedded, sink);
    if (!errors.empty()) return std::unexpected(std::move(errors.front().second));
    if (sink.cancelled()) return std::unexpected(ExportError::cancelled());

    for (const auto& cover : plan.covers)
        SONDREL_TRY_VOID(commit.write_cover(cover, settings.cover->bytes));
    SONDREL_TRY_VOID(commit.commit());
    commit.finish();
    return {};
}

WriteReport make_report(ExportPlan plan, const ExportSettings& settings,
                        std::vector<std::string> warnings) {
    WriteReport report;
    report.warnings = std::move(warnings);
    if (plan.gain) report.gain_db = report_gain_db(plan.gain->gain_db);
    report.tracks.reserve(plan.jobs.size());
    for (auto& job : plan.jobs) report.tracks.push_back(std::move(job.written));
    report.covers = std::move(plan.covers);
    report.true_peak = settings.normalize && settings.true_peak;
    return report;
}

}  // namespace

std::expected<WriteReport, ExportError> export_tracks(const Analysis& analysis,
                                                      const Release& release,
                                                      const ExportSettings& settings,
                                                      ProgressSink& sink) {
    // A commit the process died in is finished or undone before anything here looks at a target.
    std::vector<std::string> warnings = recover_interrupted_commits(settings.journal_dir);

    ExportPlan plan = SONDREL_TRY(plan_export(analysis, release, settings, sink));

    // An export killed in its commit leaves backups and temporaries; the user's old file comes back
    // before anything is checked or written.
    clear_interrupted_commit(earlier_temporaries(plan.jobs, plan.covers, track_ext(settings)),
                             plan.planned);

    SONDREL_TRY_VOID(refuse_existing(plan, settings));

    {
        // From here on every way out that is not a finished commit rolls back.
        ExportCommit commit(std::move(plan.planned), settings.journal_dir);
        SONDREL_TRY_VOID(write_and_commit(plan, settings, sink, commit));
    }
    return make_report(std::move(plan), settings, std::move(warnings));
}

}  // namespace sondrel
