#pragma once
// The write job: the accepted review, the release and the export settings copied under the lock,
// then the cover art and the export run without it.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/records/write_options.hpp"
#include "app/records/write_records.hpp"
#include "app/state/accepted_review.hpp"
#include "core/export/cover_art.hpp"
#include "core/export/export_settings.hpp"
#include "core/export/export_types.hpp"
#include "core/progress/progress.hpp"
#include "core/release/release.hpp"
#include "core/settings/config.hpp"

namespace sondrel {

// The release's cover, or why there is none; the Discogs client stands behind it.
using CoverFetcher =
    std::function<std::expected<CoverArt, std::string>(const Release&, ProgressSink&)>;

// Lets one export run at a time; held by the running job.
class ExportSlot {
public:
    // None while another export holds the slot.
    static std::optional<std::shared_ptr<ExportSlot>> take(
        const std::shared_ptr<std::atomic<bool>>& busy);
    ~ExportSlot();
    ExportSlot(const ExportSlot&) = delete;
    ExportSlot& operator=(const ExportSlot&) = delete;

private:
    explicit ExportSlot(std::shared_ptr<std::atomic<bool>> busy) : m_busy(std::move(busy)) {}
    std::shared_ptr<std::atomic<bool>> m_busy;
};

struct WriteJob {
    Release release;
    AcceptedReview accepted;
    ExportSettings settings;
    CoverFetcher fetch_cover;
    std::shared_ptr<ExportSlot> slot;
};

// The given folder (trimmed), else the setting, else the first recording's folder.
std::expected<std::filesystem::path, std::string> resolve_output_dir(
    std::string_view given, const Config& config, std::span<const std::filesystem::path> files);

std::expected<WriteJob, std::string> build_write_job(
    const WriteOptions& options, const Config& config, std::span<const std::filesystem::path> files,
    const AcceptedReview& accepted, const Release& release, CoverFetcher fetch_cover);

// The cover art, then the export, then the summary; the error is the export's text, reworded for
// the window ("cancelled; nothing written").
std::expected<WriteSummary, std::string> run_write_job(WriteJob job, ProgressSink& sink);

// The summary of a finished export; `cover_missing` is why there is no cover, when there is none.
WriteSummary write_summary(const WriteReport& report,
                           const std::optional<std::string>& cover_missing, const Release& release,
                           const AcceptedReview& accepted, bool flac);

// The write screen's starting values; the folder's error when there is none to write to.
std::expected<WriteDefaults, std::string> write_defaults_view(
    const Config& config, std::span<const std::filesystem::path> files,
    const AcceptedReview* accepted);

}  // namespace sondrel
