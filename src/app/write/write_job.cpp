#include "app/write/write_job.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/export/export_driver.hpp"
#include "core/export/template.hpp"
#include "core/util/text.hpp"

namespace sondrel {

std::optional<std::shared_ptr<ExportSlot>> ExportSlot::take(
    const std::shared_ptr<std::atomic<bool>>& busy) {
    bool expected = false;
    if (!busy->compare_exchange_strong(expected, true)) return std::nullopt;
    return std::shared_ptr<ExportSlot>(new ExportSlot(busy));
}

ExportSlot::~ExportSlot() {
    m_busy->store(false);
}

std::expected<std::filesystem::path, std::string> resolve_output_dir(
    std::string_view given, const Config& config, std::span<const std::filesystem::path> files) {
    const std::string_view trimmed = trim_unicode(given);
    if (!trimmed.empty()) return std::filesystem::path(std::string(trimmed));
    if (config.output_dir) return *config.output_dir;
    if (files.empty()) return std::unexpected(std::string("no recordings"));
    if (files.front().empty()) {
        return std::unexpected(std::string("cannot make an empty path absolute"));
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(files.front(), error);
    if (error) return std::unexpected(error.message());
    const auto parent = absolute.parent_path();
    return parent.empty() ? absolute : parent;
}

std::expected<WriteJob, std::string> build_write_job(
    const WriteChoices& choices, const Config& config, std::span<const std::filesystem::path> files,
    const AcceptedReview& accepted, const Release& release, CoverFetcher fetch_cover) {
    const std::string text = config.output_template.value_or(std::string(kDefaultOutputTemplate));
    auto parsed = Template::parse(text);
    if (!parsed) {
        return std::unexpected(
            fmt::format("output-template in Settings: {}", fmt_template_error(parsed.error())));
    }
    auto out_dir = resolve_output_dir(choices.out_dir, config, files);
    if (!out_dir) return std::unexpected(out_dir.error());
    ExportSettings settings{*out_dir,
                            std::move(*parsed),
                            std::nullopt,
                            choices.flac,
                            choices.normalize,
                            choices.normalize && choices.true_peak,
                            choices.normalize && choices.to_24_bit,
                            choices.overwrite};
    return WriteJob{release, accepted, std::move(settings), std::move(fetch_cover), nullptr};
}

std::expected<WriteOutcome, std::string> run_write_job(WriteJob job, ProgressSink& sink) {
    WriteOutcome outcome;
    if (job.fetch_cover) {
        auto cover = job.fetch_cover(job.release);
        if (cover) {
            job.settings.cover = std::move(*cover);
        } else {
            outcome.cover_missing = cover.error();
        }
    }
    auto report = export_tracks(job.accepted.analysis, job.release, job.settings, sink);
    if (!report) return std::unexpected(report.error().message());
    outcome.report = std::move(*report);
    return outcome;
}

}  // namespace sondrel
