/*
 * Flattens a review session into the record the page draws and serializes it. For each side, the
 * start, the cuts and the end become one list of boundaries, and neighbouring boundaries form the
 * track rows, which are then joined with the listed tracks by position. The session adds the mode,
 * message, visible range and zoom, and the review's selection appears twice: as a row on the
 * current side and as fields of the whole view.
 */
#include "app/review/review_view.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

#include "app/page_schema.hpp"
#include "core/review/review.hpp"
#include "core/util/assert.hpp"
#include "core/util/overloaded.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// One edge of a track row. The start and end of a side take the same form as cuts, so rows need no
// special case at either end.
struct Boundary {
    std::uint64_t frame = 0;
    double confidence = 1.0;
    bool flagged = false;
    bool edited = false;
};

std::string file_name_of(const std::filesystem::path& path) {
    auto name = path.filename();
    // A path that ends in a separator has an empty filename; the whole path is shown then.
    if (name.empty()) name = path;
    return lossy_utf8(name.native());
}

std::vector<Boundary> boundaries_of(const SideState& side) {
    std::vector<Boundary> list;
    list.reserve(side.cuts.size() + 2);
    // Side edges get confidence 1.0, so they do not pull down the figure of the row beside them;
    // the cut on its other side decides.
    list.push_back({side.start, 1.0, side.start_flagged, false});
    for (const auto& cut : side.cuts)
        list.push_back({cut.frame, cut.confidence, cut.flagged, cut.edited});
    list.push_back({side.end, 1.0, false, false});
    return list;
}

std::vector<std::string> side_notes(const SideState& side) {
    std::vector<std::string> notes;
    std::size_t flagged = 0;
    for (const auto& cut : side.cuts) flagged += cut.flagged ? 1 : 0;
    if (flagged > 0) notes.push_back(fmt::format("{} cut(s) to check", flagged));
    if (side.start_flagged) notes.emplace_back("check start");
    if (side.mapping_flagged) notes.emplace_back("check side order (m)");
    return notes;
}

// JSON has no form for NaN or infinity, so such a value is passed on as absent.
std::optional<double> finite(std::optional<double> value) {
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

SideView side_view(const Review& review, std::size_t index) {
    const SideState& side = review.sides[index];
    SONDREL_ASSERT(index < review.analysis.sides.size(), "one side analysis per side");
    const SideAnalysis& analysis = review.analysis.sides[index];
    SONDREL_ASSERT(side.file_index < review.analysis.recordings.size(),
                   "the side's recording exists");
    const ReviewRecording& recording = review.analysis.recordings[side.file_index];

    SideView view;
    view.name = side.name;
    view.file_name = file_name_of(recording.path);
    view.file_index = side.file_index;
    view.rate = recording.format.sample_rate;
    view.frames = recording.format.frames;
    view.start = side.start;
    view.end = side.end;
    view.start_flagged = side.start_flagged;
    view.mapping_flagged = side.mapping_flagged;
    view.track_count = side.track_count;
    view.cuts.reserve(side.cuts.size());
    for (const CutState& cut : side.cuts)
        view.cuts.push_back(CutDto{cut.frame, cut.confidence, cut.flagged, cut.edited});
    view.expected_secs = finite(analysis.listed_secs);
    view.notes = side_notes(side);

    const auto boundaries = boundaries_of(side);
    const std::size_t cuts = side.cuts.size();
    // N cuts make N + 1 pieces, but the release may list more or fewer tracks. Two cuts with 4
    // tracks give 4 rows, the last without frames; three cuts with 3 tracks give 4 rows, the last
    // marked extra.
    const std::size_t rows = std::max<std::uint64_t>(cuts + 1, side.track_count);
    std::optional<std::size_t> selected_row;
    if (index == review.current_side) {
        switch (review.selection.kind) {
            case Selection::Kind::Start:
                selected_row = 0;
                break;
            case Selection::Kind::Cut:
                // A cut is shown on the row it begins: cut 0 ends row 0 and starts row 1.
                selected_row = review.selection.cut + 1;
                break;
            case Selection::Kind::End:
                // The last row that has audio, which is not the last row when more tracks are
                // listed than pieces found.
                selected_row = cuts;
                break;
        }
    }
    view.tracks.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        TrackView track;
        if (row < analysis.tracks.size()) {
            track.pos = analysis.tracks[row].position;
            track.title = analysis.tracks[row].title;
            track.listed_secs = finite(analysis.tracks[row].listed_secs);
        } else {
            track.pos = "?";
            track.title = "(extra)";
        }
        // The list holds cuts + 2 boundaries, so row + 1 stays in range exactly up to row == cuts.
        // Later rows keep their initial frame values.
        if (row <= cuts) {
            const Boundary& from = boundaries[row];
            const Boundary& to = boundaries[row + 1];
            track.start_frame = from.frame;
            // Frames are unsigned, so the boundaries must be in ascending order or this difference
            // wraps.
            track.length_frames = to.frame - from.frame;
            // The weaker edge decides. Cuts at 0.62 and 0.9 give the three rows 62, 62 and 90.
            track.confidence = confidence_percent(from.confidence, to.confidence);
            // A boundary marks both rows it touches, and a flag hides an edit: "!" is chosen
            // before "*".
            track.mark = from.flagged || to.flagged ? "!" : from.edited || to.edited ? "*" : "";
            track.extra = row >= side.track_count;
        }
        track.selected = selected_row == row;
        // Without cuts, start and end both select row 0; this tells them apart.
        track.at_end = track.selected && review.selection.kind == Selection::Kind::End;
        view.tracks.push_back(std::move(track));
    }
    return view;
}

}  // namespace

std::uint32_t confidence_percent(double a, double b) {
    // A NaN gives way to the other value; two NaNs remain NaN and come out as 0 below.
    const double smaller = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    const double percent = std::round(100.0 * smaller);
    if (std::isnan(percent) || percent <= 0.0) return 0;
    // Converting a double beyond the target's range is undefined behaviour, so large values and
    // infinity are capped before the cast.
    if (percent >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(percent);
}

ReviewView review_view(const ReviewSession& session, std::string outcome) {
    const Review& review = session.review();
    ReviewView view;
    // Also an index into view.sides, which is filled in the order of review.sides.
    view.current = review.current_side;
    view.sides.reserve(review.sides.size());
    for (std::size_t index = 0; index < review.sides.size(); ++index) {
        view.sides.push_back(side_view(review, index));
    }
    view.dirty = has_edits(review);
    std::visit(Overloaded{
                   [&](const ReviewMode::Review&) { view.mode = "normal"; },
                   [&](const ReviewMode::ConfirmQuit&) { view.mode = "confirm_quit"; },
                   [&](const ReviewMode::Mapping& mode) {
                       view.mode = "mapping";
                       // Both mapping states share one mode name; the absent second value says
                       // that no side is marked yet.
                       view.mapping = MappingView{mode.cursor, std::nullopt};
                   },
                   [&](const ReviewMode::MappingMarked& mode) {
                       view.mode = "mapping";
                       view.mapping = MappingView{mode.cursor, mode.marked};
                   },
               },
               session.mode().value);
    view.message = session.message();
    switch (review.selection.kind) {
        case Selection::Kind::Start:
            view.selected = "start";
            break;
        case Selection::Kind::Cut:
            view.selected = "cut";
            // Set for a cut alone, since start and end need no index.
            view.selected_index = review.selection.cut;
            break;
        case Selection::Kind::End:
            view.selected = "end";
            break;
    }
    view.selected_frame = selected_frame(review);
    const auto [from, to] = session.visible_range();
    view.view_from = from;
    view.view_to = to;
    view.zoom = session.zoom();
    view.can_zoom_in = session.can_zoom_in();
    view.true_peaks = session.shows_true_peaks();
    view.attribution = session.attribution();
    view.outcome = std::move(outcome);
    return view;
}

std::string review_view_json(const ReviewView& view) {
    return compact_json(record_json(view));
}

}  // namespace sondrel
