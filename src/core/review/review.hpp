#pragma once
// The review: every side's place in its recording and its cuts, the selected marker, an undo
// history and the analysis it was built from. Positions are frames from a recording's first frame.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/analysis/frame_clock.hpp"
#include "core/review/review_edit.hpp"
#include "core/review/review_error.hpp"
#include "core/review/side_state.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

// What an undoable edit restores.
struct UndoSnapshot {
    Selection selection;
    std::vector<SideState> sides;
    std::vector<std::optional<HiddenAudio>> hidden_audio;
    std::size_t current_side = 0;
};

struct Review {
    Selection selection;
    std::vector<SideState> sides;                          // in release side order
    std::vector<std::optional<HiddenAudio>> hidden_audio;  // one per side
    std::size_t current_side = 0;
    Analysis analysis;  // as built; its sides line up with `sides`
    std::vector<std::vector<std::optional<double>>> listed_durations;  // per side, per track
    std::vector<SideState> baseline_sides;                             // as first built or restored
    std::vector<UndoSnapshot> undo_stack;
    PlacementOptions options;  // to place cuts again; the trimming switch is not kept

    const SideState& side() const {
        SONDREL_ASSERT(current_side < sides.size(), "the current side exists");
        return sides[current_side];
    }
    SideState& side() {
        SONDREL_ASSERT(current_side < sides.size(), "the current side exists");
        return sides[current_side];
    }
    // The recording the current side lies in.
    const ReviewRecording& recording() const;
    // The clock of that recording.
    FrameClock clock() const { return FrameClock(recording().format); }
};

enum class Accepting { No, Yes };

Review review_from_analysis(Analysis analysis, const AnalysisOptions& options);

// A review of `analysis` carrying the saved sides, or why they do not fit it.
std::expected<Review, std::string> restore_sides(Analysis analysis, const AnalysisOptions& options,
                                                 std::vector<SideState> saved);

// The analysis rebuilt from the reviewed sides; refuses a side with the wrong number of cuts. With
// Accepting::Yes every flag of the report is cleared.
std::expected<Analysis, ReviewError> side_report(const Review& review, Accepting accepting);

bool has_edits(const Review& review);

std::uint64_t selected_frame(const Review& review);
// Moves the selected marker (one undo snapshot) unless it is already there.
void set_selected_frame(Review& review, std::uint64_t frame);
// Lowest and highest frame the selected marker may take; low > high when it cannot move.
std::pair<std::uint64_t, std::uint64_t> selection_bounds(const Review& review);

void push_undo(Review& review);
// Clears every flag (one undo snapshot) when any is set.
void clear_flags(Review& review);

// The one way a review changes. A refused edit leaves the review as it was.
std::expected<void, ReviewError> apply_edit(Review& review, const ReviewEdit& edit);

}  // namespace sondrel
