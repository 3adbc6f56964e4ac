/*
 * Runs a review as a state machine. An action goes to apply, which routes it by mode to reviewing,
 * quit confirmation or side mapping and returns whether to continue, quit or hand over the
 * accepted analysis. apply compares the sides before and after and marks the session dirty when
 * they differ; tick then saves after a quiet delay, while an ending session saves at once. The
 * visible range is not stored but worked out on demand from the selected side, the zoom and an
 * optional scroll anchor.
 */
#include "core/review/session.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/release/release.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"
#include "core/util/overloaded.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

template <typename T>
bool holds(const ReviewAction& action) {
    return std::holds_alternative<T>(action.value);
}

ReviewOutcome continue_outcome() {
    return ReviewOutcome{ReviewOutcome::Continue{}};
}

}  // namespace

// The pointer leads into this outcome, so it is valid only while the outcome lives and isn't
// assigned to.
const Analysis* ReviewOutcome::accepted() const {
    const auto* accepted = std::get_if<Accepted>(&value);
    return accepted ? &accepted->analysis : nullptr;
}

std::expected<SidecarSaver, SavedCutsError> make_sidecar_saver(
    std::uint64_t release_id, std::span<const std::filesystem::path> files, const Review& review) {
    // The recordings are fingerprinted once, here. Later saves reuse this header and replace only
    // its sides, so saving an edit doesn't read the audio again.
    SavedCuts header = SONDREL_TRY(new_saved_cuts(release_id, files, review.sides));
    SONDREL_ASSERT(!files.empty(), "a review has recordings");
    std::filesystem::path path = sidecar_path(files.front());
    return SidecarSaver([header = std::move(header), path = std::move(path)](
                            const Review& current) mutable -> std::expected<void, std::string> {
        header.sides = current.sides;
        auto written = write_saved_cuts(header, path);
        if (!written) return std::unexpected(written.error().message());
        return {};
    });
}

// Members are initialized in the order the class declares them, not in the order listed here.
// m_last_change calls m_now, so m_now has to be declared before it.
ReviewSession::ReviewSession(Review review, std::uint64_t release_id,
                             std::unique_ptr<Player> player, SidecarSaver saver,
                             PeakReader peak_reader, NowFunction now)
    : m_review(std::move(review)),
      m_attribution(attribution_text(release_id)),
      m_now(std::move(now)),
      m_last_change(m_now()),
      m_player(std::move(player)),
      m_saver(std::move(saver)),
      m_peak_reader(std::move(peak_reader)) {}

ReviewSession::Window ReviewSession::window() const {
    const SideState& side = m_review.side();
    const AudioFormat& format = m_review.recording().format;
    SONDREL_ASSERT(side.start <= side.end, "a side starts before it ends");
    // Two percent of the side is shown beyond each end. A side from 10,000 to 1,010,000 has a
    // margin of 20,000: the low end stops at 0 and the high end is 1,030,000, or the recording's
    // end if that comes first.
    std::uint64_t margin =
        saturate_cast<std::uint64_t>(static_cast<double>(side.end - side.start) * 0.02);
    Window window;
    window.lo_frame = saturating_sub(side.start, margin);
    window.hi_frame = std::min(saturating_add(side.end, margin), format.frames);
    SONDREL_ASSERT(window.lo_frame <= window.hi_frame, "the view window is not inverted");
    return window;
}

std::uint64_t ReviewSession::span(std::uint32_t zoom) const {
    Window w = window();
    // Each zoom level halves the window: 1,040,000 frames at zoom 2 show 260,000. Shifting a
    // 64-bit value by 64 or more is undefined, hence the test.
    return zoom >= 64 ? 0 : (w.hi_frame - w.lo_frame) >> zoom;
}

std::pair<std::uint64_t, std::uint64_t> ReviewSession::visible_range() const {
    Window w = window();
    std::uint64_t visible = span(m_zoom);
    std::uint64_t desired = 0;
    // A scroll anchor takes the place of centring on the selected cut.
    if (m_scroll_anchor) {
        desired = *m_scroll_anchor;
    } else {
        std::uint64_t selected = selected_frame(m_review);
        desired = selected > visible / 2 ? selected - visible / 2 : 0;
    }
    // With a window of 0 to 1,040,000 and 260,000 visible, a cut at 500,000 starts the view at
    // 370,000. One at 1,000,000 asks for 870,000 and is held at 780,000. The visible part is never
    // longer than the window, so the upper bound can't fall below the lower one.
    std::uint64_t start = std::clamp(desired, w.lo_frame, w.hi_frame - visible);
    return {start, start + visible};
}

bool ReviewSession::can_zoom_in() const {
    const std::int64_t half_second = m_review.clock().frames_in_ms(500);
    // Looks at the next level, which must still show half a second. At 44,100 frames a second, a
    // view of 44,100 frames may be halved once more, one of 44,099 may not.
    return span(m_zoom + 1) >= static_cast<std::uint64_t>(half_second);
}

std::optional<Playhead> ReviewSession::playhead() const {
    return m_player->position();
}

ReviewOutcome ReviewSession::apply(const ReviewAction& action) {
    m_message.reset();
    if (!holds<ReviewAction::Scroll>(action) && !holds<ReviewAction::Play>(action) &&
        !holds<ReviewAction::Stop>(action)) {
        // After these other actions the view centres on the selected cut again. Playing and
        // stopping leave a scrolled view where it is.
        m_scroll_anchor.reset();
    }
    std::vector<SideState> before = m_review.sides;

    ReviewOutcome outcome = continue_outcome();
    if (std::holds_alternative<ReviewMode::Review>(m_mode.value)) {
        outcome = apply_reviewing(action);
    } else if (std::holds_alternative<ReviewMode::ConfirmQuit>(m_mode.value)) {
        // Any action closes the question, and only Yes quits. The action isn't carried out as a
        // reviewing action as well.
        m_mode = ReviewMode{ReviewMode::Review{}};
        if (holds<ReviewAction::Yes>(action)) outcome = ReviewOutcome{ReviewOutcome::Quit{}};
    } else {
        outcome = apply_mapping(action);
    }

    // Comparing whole sides catches changes from edits, undo, swaps and accepting alike. Each
    // change restarts the save delay.
    if (!sides_equal(before, m_review.sides)) {
        m_dirty = true;
        m_last_change = m_now();
    }
    // The session ends here, so the save can't be left to a later tick.
    if (!outcome.is_continue()) save_if_dirty();
    return outcome;
}

void ReviewSession::edit(const ReviewEdit& edit) {
    auto done = apply_edit(m_review, edit);
    if (!done) m_message = done.error().message();
}

ReviewOutcome ReviewSession::apply_reviewing(const ReviewAction& action) {
    using A = ReviewAction;
    using E = ReviewEdit;
    ReviewOutcome outcome = continue_outcome();
    std::visit(Overloaded{
                   [&](A::NextSide) { edit(E::SelectNextSide{}); },
                   [&](A::PrevSide) { edit(E::SelectPrevSide{}); },
                   [&](A::Prev) { edit(E::SelectPrev{}); },
                   [&](A::Next) { edit(E::SelectNext{}); },
                   [&](A::Nudge nudge) { edit(E::Nudge{nudge.ms}); },
                   [&](A::SnapPrevGap) { edit(E::SnapPrevGap{}); },
                   [&](A::SnapNextGap) { edit(E::SnapNextGap{}); },
                   [&](A::Add) { edit(E::AddCut{}); },
                   [&](A::Delete) { edit(E::DeleteCut{}); },
                   [&](A::Undo) { edit(E::Undo{}); },
                   [&](A::ZoomIn) {
                       if (can_zoom_in()) ++m_zoom;
                   },
                   [&](A::ZoomOut) {
                       if (m_zoom > 0) --m_zoom;
                   },
                   [&](A::Scroll s) { scroll(s.by); },
                   [&](A::Play p) { play(p.before, p.after); },
                   [&](A::Stop) { m_player->stop(); },
                   [&](A::Map) { m_mode = ReviewMode{ReviewMode::Mapping{m_review.current_side}}; },
                   [&](A::Accept) { outcome = accept(); },
                   [&](A::Quit) {
                       // Confirmation is asked for only when there are edits; otherwise quitting
                       // is immediate.
                       if (has_edits(m_review)) {
                           m_mode = ReviewMode{ReviewMode::ConfirmQuit{}};
                       } else {
                           outcome = ReviewOutcome{ReviewOutcome::Quit{}};
                       }
                   },
                   [&](A::Yes) {},
                   [&](A::Dismiss) {},
               },
               action.value);
    return outcome;
}

ReviewOutcome ReviewSession::apply_mapping(const ReviewAction& action) {
    // Relies on the review having at least one side; with none the subtraction would wrap.
    std::size_t last_side = m_review.sides.size() - 1;
    auto* marked = std::get_if<ReviewMode::MappingMarked>(&m_mode.value);
    // apply comes here only in one of the two mapping modes, so std::get finds Mapping whenever
    // nothing is marked.
    std::size_t cursor =
        marked ? marked->cursor : std::get<ReviewMode::Mapping>(m_mode.value).cursor;
    auto move_cursor = [&](std::size_t to) {
        if (marked) {
            marked->cursor = to;
        } else {
            std::get<ReviewMode::Mapping>(m_mode.value).cursor = to;
        }
    };

    if (holds<ReviewAction::Prev>(action)) {
        move_cursor(cursor > 0 ? cursor - 1 : 0);
    } else if (holds<ReviewAction::Next>(action)) {
        move_cursor(std::min(cursor + 1, last_side));
    } else if (holds<ReviewAction::Accept>(action)) {
        if (!marked) {
            m_mode = ReviewMode{ReviewMode::MappingMarked{cursor, cursor}};
        } else {
            // `marked` points into m_mode, so its value is copied out before the mode is replaced.
            // Marking side 0, moving to 1 and accepting swaps 0 and 1; accepting on the marked
            // side only removes the mark.
            std::size_t from = marked->marked;
            m_mode = ReviewMode{ReviewMode::Mapping{cursor}};
            if (from != cursor) edit(ReviewEdit::SwapSides{from, cursor});
        }
    } else if (holds<ReviewAction::Stop>(action) || holds<ReviewAction::Map>(action) ||
               holds<ReviewAction::Quit>(action)) {
        (void)apply_edit(m_review, ReviewEdit::FinishMapping{});
        // Quit also ends up here: it leaves the mapping, not the session.
        m_mode = ReviewMode{ReviewMode::Review{}};
    }
    return continue_outcome();
}

void ReviewSession::scroll(double by) {
    // Starts from the clamped view, not from the old anchor, so scrolling on at an edge doesn't
    // pile up distance to be undone later. With 260,000 frames visible, 0.5 moves by 130,000.
    std::uint64_t start = visible_range().first;
    double shift = round_half_away(by * static_cast<double>(span(m_zoom)));
    m_scroll_anchor = saturating_offset(start, saturate_cast<std::int64_t>(shift));
}

void ReviewSession::play(double before_secs, double after_secs) {
    const SideState& side = m_review.side();
    const AudioFormat& format = m_review.recording().format;
    double selected = static_cast<double>(selected_frame(m_review));
    double rate = format.sample_rate;
    // Both times are offsets from the selected cut, negative for earlier. At 44,100 frames a
    // second and a cut at 441,000, -2 and 3 seconds play from 352,800 to 573,300.
    std::uint64_t to =
        std::min(saturate_cast<std::uint64_t>(after_secs * rate + selected), format.frames);
    // A start past the end would ask the player for a backwards range.
    std::uint64_t from = std::min(saturate_cast<std::uint64_t>(before_secs * rate + selected), to);
    // Nothing to play still ends what was playing, as any Play replaces earlier playback.
    if (from == to) {
        m_player->stop();
        return;
    }
    auto played = m_player->play(side.file_index, from, to);
    if (!played) m_message = fmt::format("no sound: {}", played.error());
}

ReviewOutcome ReviewSession::accept() {
    // Flags are cleared and the report is built on a copy, so a refusal leaves the review, its
    // flags and the playback as they were.
    Review copy = m_review;
    clear_flags(copy);
    auto report = side_report(copy, Accepting::Yes);
    if (!report) {
        m_message = report.error().message();
        return continue_outcome();
    }
    m_review = std::move(copy);
    m_player->stop();
    return ReviewOutcome{ReviewOutcome::Accepted{std::move(*report)}};
}

void ReviewSession::tick(Clock::time_point now) {
    if (m_dirty && now >= m_last_change + kSaveDelay) save_if_dirty();
}

void ReviewSession::save_if_dirty() {
    if (!m_dirty) return;
    // Cleared before the attempt, so a failing save is reported once and not repeated on each
    // tick; the next change sets it again.
    m_dirty = false;
    auto saved = m_saver(m_review);
    if (!saved) m_message = fmt::format("couldn't save the cuts: {}", saved.error());
}

}  // namespace sondrel
