#pragma once
// Putting saved cuts back onto a fresh review, or deciding why they must be set aside.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "core/review/review.hpp"

namespace sondrel {

enum class FreshStart { No, Yes };

struct SavedCutsOutcome {
    struct NoSavedCuts {};
    struct Restored {
        Review review;
    };
    struct Ignored {
        std::string reason;  // for set_aside_saved_cuts
    };

    std::variant<NoSavedCuts, Restored, Ignored> value;
};

// Restores the saved sides onto a review of `analysis` when the file is for this release and these
// unchanged recordings and fits the analysis; otherwise says why (NoSavedCuts when there is no
// file).
SavedCutsOutcome open_saved_cuts(const std::filesystem::path& saved_cuts_path,
                                 std::uint64_t release_id,
                                 std::span<const std::filesystem::path> files, Analysis analysis,
                                 const AnalysisOptions& options, FreshStart fresh);

}  // namespace sondrel
