/*
 * Turns loaded recordings and a release into a running review session. The analysis comes first,
 * because the saved cuts are opened against it; the review is then either the restored one or one
 * made from that analysis. The saver and the peak reader are built from the finished review, and
 * only then does the session take ownership of all three along with the player. Each failure
 * returns a text before a session exists, so a caller gets a complete StartedReview or none.
 */
#include "app/review/start_review.hpp"

#include <fmt/format.h>

#include "core/analysis/analyze.hpp"
#include "core/review/peaks.hpp"
#include "core/review/review.hpp"
#include "core/review/saved_cuts.hpp"
#include "core/review/saved_cuts_restore.hpp"
#include "core/util/overloaded.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

std::string display_name(const std::filesystem::path& path) {
    auto name = path.filename();
    // A path that ends in a separator has no file name, so "music/" is shown whole instead of as
    // an empty text.
    if (name.empty()) name = path;
    return lossy_utf8(name.native());
}

}  // namespace

AnalysisOptions review_analysis_options(const Config& config) {
    AnalysisOptions options;
    options.snap_window_secs = config.snap_window_secs.value_or(10.0);
    options.min_confidence = config.min_confidence.value_or(0.3);
    options.cut_lead_secs = config.cut_lead_secs.value_or(0.0);
    options.trim = true;
    return options;
}

std::expected<StartedReview, std::string> start_review(std::span<const std::filesystem::path> files,
                                                       const LoadedRecordings& recordings,
                                                       const Release& release, const Config& config,
                                                       bool fresh, std::unique_ptr<Player> player,
                                                       ReviewSession::NowFunction now) {
    const AnalysisOptions options = review_analysis_options(config);
    auto analysis = analyze_recordings(recordings, release, options);
    if (!analysis) return std::unexpected(analysis.error().message());
    // Must stand before files.front() below, which is undefined on an empty span. An analysis
    // error is reported ahead of this one.
    if (files.empty()) return std::unexpected(std::string("no recordings"));

    const std::filesystem::path saved_path = sidecar_path(files.front());
    const std::string saved_name = display_name(saved_path);
    StartedReview started;
    // Copied rather than moved: the analysis is still needed by open_saved_cuts and perhaps by
    // review_from_analysis, which takes it over.
    started.warnings = analysis->warnings;
    started.missing_sides = analysis->missing_sides;

    auto outcome = open_saved_cuts(saved_path, release.id, files, *analysis, options,
                                   fresh ? FreshStart::Yes : FreshStart::No);
    std::optional<Review> review;
    std::optional<std::string> note;
    std::optional<std::string> set_aside_reason;
    // Exactly one case runs. No saved cuts leaves all three optionals empty, a restored review
    // fills review and note, and ignored cuts leave only the reason, so the steps below tell the
    // cases apart by what is set.
    std::visit(Overloaded{
                   [&](SavedCutsOutcome::NoSavedCuts&) {},
                   [&](SavedCutsOutcome::Restored& restored) {
                       review = std::move(restored.review);
                       note = fmt::format("Using the saved cuts in {}.", saved_name);
                   },
                   [&](SavedCutsOutcome::Ignored& ignored) { set_aside_reason = ignored.reason; },
               },
               outcome.value);
    // Runs before the saver is made, and a failure here ends the start, so no session is opened
    // over saved cuts that could not be set aside.
    if (set_aside_reason) {
        auto moved = set_aside_saved_cuts(saved_path, *set_aside_reason);
        if (!moved) {
            return std::unexpected(
                fmt::format("setting aside {}: {}", saved_name, moved.error().message()));
        }
        note = *moved;
    }
    // Reached without a review both when there were no saved cuts and when they were ignored; the
    // analysis is moved from and must not be used after this.
    if (!review) review = review_from_analysis(std::move(*analysis), options);

    const std::uint64_t release_id = release.id;
    auto saver = make_sidecar_saver(release_id, files, *review);
    if (!saver) {
        return std::unexpected(fmt::format("reading the recordings: {}", saver.error().message()));
    }
    // Has to come before the session is made, since that moves the review away.
    PeakReader peaks = make_peak_reader(files, review->analysis.recordings);
    started.session =
        std::make_unique<ReviewSession>(std::move(*review), release_id, std::move(player),
                                        std::move(*saver), std::move(peaks), std::move(now));
    if (note) {
        started.session->set_message(*note);
        started.notes.push_back(*note);
    }
    started.view = review_view(*started.session, "continue");
    return started;
}

}  // namespace sondrel
