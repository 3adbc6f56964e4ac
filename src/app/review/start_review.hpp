#pragma once
// Opening a review from the loaded recordings and the identified release: the analysis, the
// saved cuts restored or set aside, the session and its first view.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/review/review_view.hpp"
#include "core/analysis/file_analysis.hpp"
#include "core/release/release.hpp"
#include "core/review/session.hpp"
#include "core/settings/config.hpp"

namespace sondrel {

struct StartedReview {
    std::unique_ptr<ReviewSession> session;
    std::vector<std::string> notes;  // at most the note of this start
    std::vector<std::string> warnings;
    std::uint64_t missing_sides = 0;
    ReviewView view;
};

// From the settings; unset numbers take their defaults and trimming is always on.
AnalysisOptions review_analysis_options(const Config& config);

std::expected<StartedReview, std::string> start_review(std::span<const std::filesystem::path> files,
                                                       const LoadedRecordings& recordings,
                                                       const Release& release, const Config& config,
                                                       bool fresh, std::unique_ptr<Player> player,
                                                       ReviewSession::NowFunction now);

}  // namespace sondrel
