#pragma once
// The review the desktop application drives: the user's twenty actions in four modes, the view
// window with zoom and scrolling, playback, exact peaks and the debounced autosave of the sides.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/review/peaks.hpp"
#include "core/review/player.hpp"
#include "core/review/review.hpp"
#include "core/review/saved_cuts.hpp"
#include "core/util/poisonable_mutex.hpp"

namespace sondrel {

// The variant's index is the action's number; the page names them in the same order.
struct ReviewAction {
    struct NextSide {};
    struct PrevSide {};
    struct Prev {};
    struct Next {};
    struct Nudge {
        std::int64_t ms = 0;
    };
    struct SnapPrevGap {};
    struct SnapNextGap {};
    struct Add {};
    struct Delete {};
    struct Undo {};
    struct ZoomIn {};
    struct ZoomOut {};
    struct Scroll {
        double by = 0.0;  // fraction of the visible span; negative scrolls back
    };
    struct Play {
        double before = 0.0;  // seconds from the selected frame, signed
        double after = 0.0;
    };
    struct Stop {};
    struct Map {};
    struct Accept {};
    struct Quit {};
    struct Yes {};
    struct Dismiss {};

    using Variant =
        std::variant<NextSide, PrevSide, Prev, Next, Nudge, SnapPrevGap, SnapNextGap, Add, Delete,
                     Undo, ZoomIn, ZoomOut, Scroll, Play, Stop, Map, Accept, Quit, Yes, Dismiss>;

    template <typename Action>
    requires std::is_constructible_v<Variant, Action> ReviewAction(Action action)
        : value(action) {}  // NOLINT: an action converts implicitly

    Variant value;
};

struct ReviewMode {
    struct Mapping {
        std::size_t cursor = 0;
        bool operator==(const Mapping&) const = default;
    };
    struct MappingMarked {
        std::size_t marked = 0;
        std::size_t cursor = 0;
        bool operator==(const MappingMarked&) const = default;
    };
    struct Review {
        bool operator==(const Review&) const = default;
    };
    struct ConfirmQuit {
        bool operator==(const ConfirmQuit&) const = default;
    };

    std::variant<Mapping, MappingMarked, Review, ConfirmQuit> value;

    bool operator==(const ReviewMode&) const = default;
};

struct ReviewOutcome {
    struct Continue {};
    struct Accepted {
        Analysis analysis;  // rebuilt from the accepted sides
    };
    struct Quit {};

    std::variant<Continue, Accepted, Quit> value;

    bool is_continue() const { return std::holds_alternative<Continue>(value); }
    bool is_quit() const { return std::holds_alternative<Quit>(value); }
    const Analysis* accepted() const;
};

// Writes the saved-cuts file from the review; the error is a message text.
using SidecarSaver = std::function<std::expected<void, std::string>(const Review&)>;

// Fingerprints the files now and writes "{first file}.sondrel.json" at every call. `files` must
// not be empty.
std::expected<SidecarSaver, SavedCutsError> make_sidecar_saver(
    std::uint64_t release_id, std::span<const std::filesystem::path> files, const Review& review);

class ReviewSession {
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = std::function<Clock::time_point()>;

    static constexpr std::chrono::milliseconds kSaveDelay{500};

    ReviewSession(Review review, std::uint64_t release_id, std::unique_ptr<Player> player,
                  SidecarSaver saver, PeakReader peak_reader, NowFunction now = Clock::now);

    ReviewOutcome apply(const ReviewAction& action);
    // Saves once the sides changed and `now` is at least half a second after the last change.
    void tick(Clock::time_point now);
    void save_if_dirty();

    // Frames [start, end) of the current side's view window.
    std::pair<std::uint64_t, std::uint64_t> visible_range() const;
    // Whether one more zoom step still shows at least half a second.
    bool can_zoom_in() const;
    std::optional<Playhead> playhead() const;

    // Exact peaks are offered for a visible span of at most 10 s.
    bool shows_true_peaks() const;
    // Exact peaks of the visible window in `columns` columns; none when not offered or unreadable.
    std::optional<std::vector<PeakPair>> true_peaks(std::size_t columns);

    const Review& review() const { return m_review; }
    const ReviewMode& mode() const { return m_mode; }
    const std::string& attribution() const { return m_attribution; }
    const std::optional<std::string>& message() const { return m_message; }
    void set_message(std::string message) { m_message = std::move(message); }
    std::uint32_t zoom() const { return m_zoom; }
    bool dirty() const { return m_dirty; }
    std::optional<std::uint64_t> scroll_anchor() const { return m_scroll_anchor; }

private:
    struct Window {
        std::uint64_t lo_frame = 0;
        std::uint64_t hi_frame = 0;
    };
    Window window() const;
    std::uint64_t span(std::uint32_t zoom) const;

    ReviewOutcome apply_reviewing(const ReviewAction& action);
    ReviewOutcome apply_mapping(const ReviewAction& action);
    void edit(const ReviewEdit& edit);
    void play(double before_secs, double after_secs);
    void scroll(double by);
    ReviewOutcome accept();

    std::optional<std::uint64_t> m_scroll_anchor;
    Review m_review;
    ReviewMode m_mode{ReviewMode::Review{}};
    std::string m_attribution;
    std::optional<std::string> m_message;
    NowFunction m_now;
    Clock::time_point m_last_change;
    std::unique_ptr<Player> m_player;
    SidecarSaver m_saver;
    PeakReader m_peak_reader;
    PoisonableMutex m_peak_cache_lock{"peak cache lock"};
    std::optional<PeakCacheEntry> m_peak_cache;
    std::uint32_t m_zoom = 0;
    bool m_dirty = false;
};

}  // namespace sondrel
