/*
 * Turns a finished analysis into an editable review and back, and supplies the marker and undo
 * helpers the edits use. review_from_analysis copies the analysed sides into editable state;
 * restore_sides checks saved sides against the analysis first, then lays them over a review built
 * the same way. side_report goes the other way, rewriting copies of the analysed sides from the
 * edited ones. The marker helpers act on the current side through the shared selection, and
 * set_selected_frame doesn't check its frame, so callers consult selection_bounds first. Undo
 * snapshots are taken before the first change, because they hold the state to return to.
 */
#include "core/review/review.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/analysis/side_warnings.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

// A bad index is a broken invariant here, not an input error: check_saved_sides compares it with
// the recording count before saved sides enter a review.
const ReviewRecording& recording_of(const Analysis& analysis, const SideState& side) {
    SONDREL_ASSERT(side.file_index < analysis.recordings.size(), "a side's recording exists");
    return analysis.recordings[side.file_index];
}

// A cut takes its frame from the start of the track after it, not from the analysed cut's seconds.
// Tracks starting at 0, 100 and 250 give cuts at 100 and 250.
SideState side_from_analysis(const SideAnalysis& analysed) {
    SONDREL_ASSERT(!analysed.tracks.empty(), "an analysed side has tracks");
    SideState side;
    side.name = analysed.name;
    side.file_index = analysed.recording;
    side.start = analysed.start_frame;
    side.end = analysed.end_frame;
    side.track_count = analysed.tracks.size();
    side.mapping_flagged = analysed.length_flagged;
    side.start_flagged = analysed.lead_in;
    // Stops at the shorter list. With fewer analysed cuts than track joins, the side starts out
    // short of cuts and side_report refuses it until they are added.
    for (std::size_t i = 0; i + 1 < analysed.tracks.size() && i < analysed.cuts.size(); ++i) {
        side.cuts.push_back(CutState{analysed.tracks[i + 1].start_frame,
                                     analysed.cuts[i].confidence, analysed.cuts[i].flagged, false});
    }
    return side;
}

// start < cuts... < end
bool strictly_increasing(const SideState& side) {
    // Equal frames fail too: start 0 with cuts 100 and 100 stops at the second cut. Without cuts,
    // the start itself is compared with the end, so an empty side fails.
    std::uint64_t previous = side.start;
    for (const CutState& cut : side.cuts) {
        if (cut.frame <= previous) return false;
        previous = cut.frame;
    }
    return previous < side.end;
}

std::expected<void, std::string> check_saved_sides(const Analysis& analysis,
                                                   const std::vector<SideState>& saved) {
    if (saved.size() != analysis.sides.size()) {
        return std::unexpected(
            fmt::format("they have {} sides, the release {}", saved.size(), analysis.sides.size()));
    }
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const SideState& side = saved[i];
        const SideAnalysis& analysed = analysis.sides[i];
        std::string label = side_label(analysed.name);
        // Must come before the lookup of the frame count, which indexes the recordings with this
        // value.
        if (side.file_index >= analysis.recordings.size()) {
            return std::unexpected(fmt::format("{} is on a recording that isn't given", label));
        }
        std::uint64_t frames = analysis.recordings[side.file_index].format.frames;
        // The end may equal the frame count: with 1000 frames, 1000 fits and 1001 doesn't. As the
        // markers rise strictly towards the end, this bounds the start and the cuts as well.
        if (side.name != analysed.name || side.track_count != analysed.tracks.size() ||
            side.end > frames || !strictly_increasing(side)) {
            return std::unexpected(fmt::format("{} doesn't fit the recordings", label));
        }
    }
    // Compares neighbours in list order, so sides sharing a recording must also be listed in frame
    // order. 0 to 500 followed by 500 to 900 passes; listed the other way round, 0 < 900 counts as
    // an overlap. selection_bounds relies on this order when it looks at the sides next to the
    // current one.
    for (std::size_t recording = 0; recording < analysis.recordings.size(); ++recording) {
        const SideState* previous = nullptr;
        for (const SideState& side : saved) {
            if (side.file_index != recording) continue;
            if (previous && side.start < previous->end) {
                return std::unexpected("their sides overlap");
            }
            previous = &side;
        }
        if (!previous) return std::unexpected("they leave a recording unused");
    }
    return {};
}

// The hidden audio of the analysed side in the same recording with the same name, else of the first
// analysed side in that recording.
std::optional<HiddenAudio> hidden_audio_for(const Analysis& analysis, const SideState& side) {
    const SideAnalysis* same_recording = nullptr;
    for (const SideAnalysis& analysed : analysis.sides) {
        if (analysed.recording != side.file_index) continue;
        // A name match ends the search even when that side has no hidden audio; the fallback is
        // for recordings without a side of that name.
        if (analysed.name == side.name) return analysed.hidden_audio;
        if (!same_recording) same_recording = &analysed;
    }
    if (same_recording) return same_recording->hidden_audio;
    return std::nullopt;
}

// Overwrites an analysed side in place. What it doesn't assign, such as the name and the listed
// length, keeps its analysed value.
void rewrite_side(SideAnalysis& analysed, const SideState& side,
                  const std::optional<HiddenAudio>& hidden, const FrameClock& clock,
                  Accepting accepting) {
    auto flag = [&](bool value) { return value && accepting == Accepting::No; };
    auto secs = [&](std::uint64_t frame) { return clock.shown_secs(frame); };

    // Start, cuts and end in one list, so that track j runs from boundary j to j + 1. A side from
    // 0 to 400 with cuts at 100 and 250 gives 0, 100, 250, 400 and three tracks.
    std::vector<TrackBoundary> boundaries;
    boundaries.push_back({side.start, 1.0, flag(side.start_flagged)});
    for (const CutState& cut : side.cuts)
        boundaries.push_back({cut.frame, cut.confidence, flag(cut.flagged)});
    boundaries.push_back({side.end, 1.0, false});

    // The second condition keeps j + 1 inside the boundaries, which number two more than the cuts.
    for (std::size_t j = 0; j < analysed.tracks.size() && j < side.cuts.size() + 1; ++j) {
        set_track_span(analysed.tracks[j], boundaries[j], boundaries[j + 1], clock.sample_rate());
    }

    analysed.cuts.clear();
    for (const CutState& cut : side.cuts) {
        analysed.cuts.push_back(PlacedCut{secs(cut.frame), cut.confidence, flag(cut.flagged), {}});
    }
    analysed.recording = side.file_index;
    analysed.start_frame = side.start;
    analysed.end_frame = side.end;
    analysed.start_secs = secs(side.start);
    analysed.end_secs = secs(side.end);
    // Positive when the side is longer than listed: 1260.5 s against a listed 1260 s gives 0.5.
    if (analysed.listed_secs) {
        analysed.length_diff_secs =
            round_millis(clock.secs_at(side.end - side.start) - *analysed.listed_secs);
    } else {
        analysed.length_diff_secs = std::nullopt;
    }
    analysed.length_flagged = flag(side.mapping_flagged);
    analysed.lead_in = flag(side.start_flagged);
    // Hidden audio is reported while the side still ends before it does, with its record of the
    // side's end brought up to date. If it ends at frame 900, a side end of 700 keeps it and one
    // of 900 drops it.
    if (hidden && side.end < hidden->end_frame) {
        HiddenAudio moved = *hidden;
        moved.side_end_frame = side.end;
        analysed.hidden_audio = moved;
    } else {
        analysed.hidden_audio = std::nullopt;
    }
}

}  // namespace

const ReviewRecording& Review::recording() const {
    return recording_of(analysis, side());
}

Review review_from_analysis(Analysis analysis, const AnalysisOptions& options) {
    SONDREL_ASSERT(!analysis.sides.empty(), "a review has sides");
    Review review;
    for (const SideAnalysis& analysed : analysis.sides) {
        review.sides.push_back(side_from_analysis(analysed));
        // One entry per track in track order, so that place_side_cuts can later hand the list to
        // place_cuts for the same side.
        std::vector<std::optional<double>> durations;
        for (const TrackAnalysis& track : analysed.tracks) durations.push_back(track.listed_secs);
        review.listed_durations.push_back(std::move(durations));
        review.hidden_audio.push_back(analysed.hidden_audio);
    }
    review.baseline_sides = review.sides;
    review.selection = Selection::start();
    review.current_side = 0;
    review.options = options.placement();
    // Moved last, because the loop above still reads the sides out of it.
    review.analysis = std::move(analysis);
    return review;
}

std::expected<Review, std::string> restore_sides(Analysis analysis, const AnalysisOptions& options,
                                                 std::vector<SideState> saved) {
    auto fits = check_saved_sides(analysis, saved);
    if (!fits) return std::unexpected(std::move(fits).error());
    // Worked out while the analysis is still here to read; the next step moves it into the review.
    std::vector<std::optional<HiddenAudio>> hidden;
    for (const SideState& side : saved) hidden.push_back(hidden_audio_for(analysis, side));

    Review review = review_from_analysis(std::move(analysis), options);
    // Copied before the saved sides are moved, so a restored review starts without edits even
    // where it differs from the analysis.
    review.baseline_sides = saved;
    review.sides = std::move(saved);
    review.hidden_audio = std::move(hidden);
    review.selection = Selection::start();
    review.current_side = 0;
    review.undo_stack.clear();
    return review;
}

std::expected<Analysis, ReviewError> side_report(const Review& review, Accepting accepting) {
    for (const SideState& side : review.sides) {
        // A side of n tracks needs n - 1 cuts; zero is handled apart because the unsigned
        // subtraction would wrap. Five tracks with six cuts are reported as two too many. The
        // first side that doesn't match ends the check, before any of the report is built.
        std::uint64_t needed = side.track_count == 0 ? 0 : side.track_count - 1;
        std::uint64_t cuts = side.cuts.size();
        if (cuts > needed)
            return std::unexpected(
                ReviewError::too_many_cuts(side_label(side.name), cuts - needed));
        if (cuts < needed)
            return std::unexpected(ReviewError::too_few_cuts(side_label(side.name), needed - cuts));
    }

    Analysis report;
    // The review's own analysis stays as built, so another report starts from the same values and
    // not from an earlier report.
    report.recordings = review.analysis.recordings;
    report.sides = review.analysis.sides;
    report.missing_sides = review.analysis.missing_sides;
    std::size_t count =
        std::min({review.sides.size(), report.sides.size(), review.hidden_audio.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const SideState& side = review.sides[i];
        // Made per side, as the sides' recordings may differ in sample rate.
        const FrameClock clock(recording_of(review.analysis, side).format);
        rewrite_side(report.sides[i], side, review.hidden_audio[i], clock, accepting);
    }
    // Derived from the rewritten sides, so it has to follow the loop.
    report.warnings = side_warnings(report.sides, report.missing_sides);
    return report;
}

bool has_edits(const Review& review) {
    // Compares states and ignores the undo stack, so undoing everything brings the answer back to
    // false.
    return !sides_equal(review.sides, review.baseline_sides);
}

std::uint64_t selected_frame(const Review& review) {
    const SideState& side = review.side();
    switch (review.selection.kind) {
        case Selection::Kind::Start:
            return side.start;
        case Selection::Kind::Cut:
            // The index belongs to the current side's cuts. Code that removes cuts or changes the
            // current side must set the selection too, or this fails.
            SONDREL_ASSERT(review.selection.cut < side.cuts.size(), "the selected cut exists");
            return side.cuts[review.selection.cut].frame;
        case Selection::Kind::End:
            return side.end;
    }
    return side.start;
}

void set_selected_frame(Review& review, std::uint64_t frame) {
    // Keeps a move to the same place, such as a nudge against a limit, from adding an undo step
    // that changes nothing.
    if (selected_frame(review) == frame) return;
    push_undo(review);
    SideState& side = review.side();
    switch (review.selection.kind) {
        case Selection::Kind::Start:
            side.start = frame;
            // Moving a marker settles its own flag; the end has none, and the side's mapping flag
            // stays as it is.
            side.start_flagged = false;
            break;
        case Selection::Kind::Cut: {
            CutState& cut = side.cuts[review.selection.cut];
            cut.frame = frame;
            cut.flagged = false;
            cut.edited = true;
            break;
        }
        case Selection::Kind::End:
            side.end = frame;
            break;
    }
}

std::pair<std::uint64_t, std::uint64_t> selection_bounds(const Review& review) {
    const SideState& side = review.side();
    const ReviewRecording& recording = review.recording();
    // The least distance to a neighbouring marker: one second, or the side's average track length
    // if that is shorter. At 44100 Hz, a side of 88200 frames with three cuts gets 88200 / 4 =
    // 22050.
    std::uint64_t c = side.cuts.size();
    std::uint64_t margin = std::min<std::uint64_t>(recording.format.sample_rate,
                                                   saturating_sub(side.end, side.start) / (c + 1));
    std::size_t index = review.current_side;
    switch (review.selection.kind) {
        case Selection::Kind::Start: {
            std::uint64_t low = 0;
            // The side before limits the start when it shares the recording; otherwise the start
            // may go back to frame 0. No margin applies between sides, so they may touch.
            if (index > 0 && review.sides[index - 1].file_index == side.file_index) {
                low = review.sides[index - 1].end;
            }
            std::uint64_t next = c > 0 ? side.cuts.front().frame : side.end;
            return {low, saturating_sub(next, margin)};
        }
        case Selection::Kind::Cut: {
            std::size_t i = review.selection.cut;
            SONDREL_ASSERT(i < c, "the selected cut exists");
            std::uint64_t previous = i > 0 ? side.cuts[i - 1].frame : side.start;
            std::uint64_t next = i + 1 < c ? side.cuts[i + 1].frame : side.end;
            // With neighbours at 1000 and 5000 and a margin of 500, the cut may lie from 1500 to
            // 4500. Neighbours less than two margins apart make low exceed high, which nudge
            // treats as no movement and snap_to_gap as a refusal.
            return {saturating_add(previous, margin), saturating_sub(next, margin)};
        }
        case Selection::Kind::End: {
            std::uint64_t previous = c > 0 ? side.cuts.back().frame : side.start;
            std::uint64_t high = recording.format.frames;
            if (index + 1 < review.sides.size() &&
                review.sides[index + 1].file_index == side.file_index) {
                high = review.sides[index + 1].start;
            }
            return {saturating_add(previous, margin), high};
        }
    }
    // An empty range, for a kind outside the enumerators.
    return {1, 0};
}

// Call before the first change of an edit. The analysis, listed durations and placement options
// are left out, as no edit changes them.
void push_undo(Review& review) {
    review.undo_stack.push_back(
        UndoSnapshot{review.selection, review.sides, review.hidden_audio, review.current_side});
}

void clear_flags(Review& review) {
    // Looks before it acts, so that a review without flags gains no undo step.
    bool any = std::ranges::any_of(review.sides, [](const SideState& side) {
        return side.mapping_flagged || side.start_flagged ||
               std::ranges::any_of(side.cuts, [](const CutState& cut) { return cut.flagged; });
    });
    if (!any) return;
    push_undo(review);
    for (SideState& side : review.sides) {
        side.mapping_flagged = false;
        side.start_flagged = false;
        for (CutState& cut : side.cuts) cut.flagged = false;
    }
}

}  // namespace sondrel
