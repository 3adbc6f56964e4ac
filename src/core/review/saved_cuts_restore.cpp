/*
 * Decides whether saved cuts can be put back onto a new analysis. The saved file has to pass a
 * chain of checks, and the first failure becomes the reason handed to the caller. Nothing is
 * renamed here: the outcome only tells the caller what to do with the file.
 */
#include "core/review/saved_cuts_restore.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "core/review/saved_cuts.hpp"

namespace sondrel {
namespace {

// None when there is no file; otherwise the restored review or why the file cannot be used.
std::expected<std::optional<Review>, std::string> restore(
    const std::filesystem::path& saved_cuts_path, std::uint64_t release_id,
    std::span<const std::filesystem::path> files, Analysis analysis,
    const AnalysisOptions& options) {
    auto loaded = load_saved_cuts(saved_cuts_path);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    if (!loaded->has_value()) return std::nullopt;
    SavedCuts& saved = **loaded;
    // Compared before the recordings are fingerprinted, so a file for another release is refused
    // without reading them.
    if (saved.release_id != release_id) {
        return std::unexpected(
            fmt::format("they were made for Discogs release {}", saved.release_id));
    }
    auto unchanged = check_saved_cuts(saved, files);
    if (!unchanged) return std::unexpected(std::move(unchanged).error());
    // Takes the analysis and the saved sides by move; neither is used after this.
    auto review = restore_sides(std::move(analysis), options, std::move(saved.sides));
    if (!review) return std::unexpected(std::move(review).error());
    // The report itself is dropped. Building it proves that the restored sides can produce one, so
    // sides that can't are refused here.
    auto report = side_report(*review, Accepting::No);
    if (!report) return std::unexpected(report.error().message());
    return std::optional<Review>(std::move(*review));
}

}  // namespace

SavedCutsOutcome open_saved_cuts(const std::filesystem::path& saved_cuts_path,
                                 std::uint64_t release_id,
                                 std::span<const std::filesystem::path> files, Analysis analysis,
                                 const AnalysisOptions& options, FreshStart fresh) {
    std::string reason;
    // A fresh start doesn't read the saved file at all, so even a usable one is reported as
    // ignored.
    if (fresh == FreshStart::Yes) {
        reason = "a fresh start was asked for";
    } else {
        auto review = restore(saved_cuts_path, release_id, files, std::move(analysis), options);
        if (!review) {
            reason = std::move(review).error();
        } else if (!review->has_value()) {
            return {SavedCutsOutcome::NoSavedCuts{}};
        } else {
            return {SavedCutsOutcome::Restored{std::move(**review)}};
        }
    }
    // Nothing to set aside, so nothing to tell.
    struct stat info {};
    if (::stat(saved_cuts_path.c_str(), &info) != 0) return {SavedCutsOutcome::NoSavedCuts{}};
    return {SavedCutsOutcome::Ignored{std::move(reason)}};
}

}  // namespace sondrel
