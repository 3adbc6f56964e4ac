/*
 * Prepares and runs one export of an accepted review. build_write_job turns the options and
 * settings into a job that owns copies of its inputs, and run_write_job later consumes that job
 * without going back to the shared state. The output folder is chosen by the same function for the
 * job and for the write screen's defaults, so both follow the same order of fallbacks. ExportSlot
 * ties a shared busy flag to an object's lifetime.
 */
#include "app/write/write_job.hpp"

#include <fmt/format.h>

#include <system_error>

#include "app/records/desktop_wording.hpp"
#include "app/records/release_records.hpp"
#include "core/export/export_driver.hpp"
#include "core/export/output_notes.hpp"
#include "core/export/template.hpp"
#include "core/util/text.hpp"

namespace sondrel {

std::optional<std::shared_ptr<ExportSlot>> ExportSlot::take(
    const std::shared_ptr<std::atomic<bool>>& busy) {
    bool expected = false;
    // Test and set are one atomic step, so of two callers racing for a free slot just one gets it.
    if (!busy->compare_exchange_strong(expected, true)) return std::nullopt;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ExportSlot>(new ExportSlot(busy));
}

// Runs when the last shared pointer to the slot goes, so a job that carries it frees the flag on
// an error return too.
ExportSlot::~ExportSlot() {
    m_busy->store(false);
}

std::expected<std::filesystem::path, std::string> resolve_output_dir(
    std::string_view given, const Config& config, std::span<const std::filesystem::path> files) {
    const std::string_view trimmed = trim_unicode(given);
    // A typed folder is used as given; a relative one is not made absolute here.
    if (!trimmed.empty()) return std::filesystem::path(std::string(trimmed));
    if (config.output_dir) return *config.output_dir;
    if (files.empty()) return std::unexpected(std::string("no recordings"));
    if (files.front().empty()) {
        return std::unexpected(std::string("cannot make an empty path absolute"));
    }
    std::error_code error;
    // Only the first recording counts: "music/a.wav" with /srv as the working directory gives
    // /srv/music.
    const std::filesystem::path absolute = std::filesystem::absolute(files.front(), error);
    if (error) return std::unexpected(error.message());
    const auto parent = absolute.parent_path();
    return parent.empty() ? absolute : parent;
}

std::expected<WriteJob, std::string> build_write_job(
    const WriteOptions& options, const Config& config, std::span<const std::filesystem::path> files,
    const AcceptedReview& accepted, const Release& release, CoverFetcher fetch_cover) {
    const std::string text = config.output_template.value_or(std::string(kDefaultOutputTemplate));
    auto parsed = Template::parse(text);
    if (!parsed) {
        return std::unexpected(
            fmt::format("output-template in Settings: {}", fmt_template_error(parsed.error())));
    }
    auto out_dir = resolve_output_dir(options.out_dir, config, files);
    if (!out_dir) return std::unexpected(out_dir.error());
    // The values are positional and several neighbours are bools, so a changed member order in
    // ExportSettings could still compile and swap settings silently. True peak and 24-bit take
    // effect only together with normalize.
    ExportSettings settings{*out_dir,
                            std::move(*parsed),
                            std::nullopt,
                            options.flac,
                            options.normalize,
                            options.normalize && options.true_peak,
                            options.normalize && options.to_24_bit,
                            options.overwrite,
                            {}};
    return WriteJob{release, accepted, std::move(settings), std::move(fetch_cover), nullptr};
}

WriteSummary write_summary(const WriteReport& report,
                           const std::optional<std::string>& cover_missing, const Release& release,
                           const AcceptedReview& accepted, bool flac) {
    WriteSummary summary = summary_from_report(report, cover_missing);
    summary.release_line = release_line(release);
    summary.formats = describe_output_format(report, accepted.analysis, flac);
    summary.warnings = accepted.analysis.warnings;
    // The analysis warnings come first, followed by those of the export.
    summary.warnings.insert(summary.warnings.end(), report.warnings.begin(), report.warnings.end());
    summary.missing_sides = accepted.analysis.missing_sides;
    summary.attribution = attribution_text(release.id);
    return summary;
}

std::expected<WriteSummary, std::string> run_write_job(WriteJob job, ProgressSink& sink) {
    std::optional<std::string> cover_missing;
    // A failed cover fetch does not stop the export; its reason goes into the summary. With no
    // fetcher set, the cover is skipped and no reason is given.
    if (job.fetch_cover) {
        auto cover = job.fetch_cover(job.release, sink);
        if (cover) {
            job.settings.cover = std::move(*cover);
        } else {
            cover_missing = std::move(cover).error();
        }
    }
    auto report = export_tracks(job.accepted.analysis, job.release, job.settings, sink);
    if (!report) return std::unexpected(desktop_error_text(report.error().message()));
    return write_summary(*report, cover_missing, job.release, job.accepted, job.settings.flac);
}

std::expected<WriteDefaults, std::string> write_defaults_view(
    const Config& config, std::span<const std::filesystem::path> files,
    const AcceptedReview* accepted) {
    // The empty folder makes the lookup start at the setting.
    auto out_dir = resolve_output_dir("", config, files);
    if (!out_dir) return std::unexpected(out_dir.error());
    WriteDefaults defaults;
    defaults.out_dir = display_path(*out_dir);
    defaults.template_text = config.output_template.value_or(std::string(kDefaultOutputTemplate));
    // Without an accepted review no tracks are added. Sides of 5 and 4 tracks, one with audible
    // hidden audio, add 10.
    if (accepted) {
        // A side's audible hidden audio is written as one more track.
        for (const SideAnalysis& side : accepted->analysis.sides)
            defaults.tracks += side.tracks.size() + (side.audible_hidden_audio() ? 1 : 0);
    }
    defaults.flac = config.format.value_or(kDefaultFormat) == OutputFormat::Flac;
    defaults.normalize = config.normalize.value_or(false);
    // Passed on even when normalize is off; build_write_job drops them in that case.
    defaults.true_peak = config.true_peak.value_or(false);
    defaults.to_24_bit = config.to_24_bit.value_or(false);
    return defaults;
}

}  // namespace sondrel
