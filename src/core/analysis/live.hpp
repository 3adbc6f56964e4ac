#pragma once
// What the recording screen shows while a record is recorded side after side into one file: which
// side is playing, where each recorded side starts and ends, and where its tracks start (found at a
// gap or predicted from the listed durations). Rebuilt from every envelope snapshot; only the level
// statistics of what earlier snapshots held and the sides already settled may be kept
// (LiveAnalysis).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/envelope.hpp"
#include "core/split/gaps.hpp"
#include "core/release/release.hpp"

namespace sondrel {

struct LiveTrack {
    std::optional<double> listed_secs;
    // Absent until found or predicted.
    std::optional<double> start_secs;
    std::string position;
    std::string title;
    // Place in the release's track list.
    std::size_t track = 0;
    // True when the start lies at a detected gap (or at the side's start for the first track).
    bool found = false;
};

struct LiveSide {
    std::optional<double> start_secs;
    // Absent while the side is still playing.
    std::optional<double> end_secs;
    std::optional<double> listed_secs;
    std::string name;
    std::vector<LiveTrack> tracks;
};

struct LiveView {
    // Every side of the release that has tracks, discs in order.
    std::vector<LiveSide> sides;
    // The gaps of the whole recording so far.
    std::vector<Gap> gaps;
    // The side being recorded, or the one awaited next.
    std::size_t current = 0;
    double recorded_secs = 0.0;
    // The current side has no sound yet.
    bool waiting = true;
    // The last side has ended.
    bool finished = false;
};

// The live picture of `envelope` (a snapshot of the recording so far) against the release. An empty
// envelope gives every side without times, side 0 awaited.
LiveView update_live(const Envelope& envelope, const Release& release,
                     const AnalysisOptions& options);

class LiveLevels;

// Follows one recording from snapshot to snapshot. The level statistics of what earlier snapshots
// held are kept, so that a refresh an hour into a recording stays cheap; and once a side has ended
// and the next has played a while, that side is settled: the sides after it are measured against
// their own levels only, as a record of another pressing can be much quieter or noisier. Until the
// first side settles, the views are those of update_live. A snapshot of another recording (or
// against another release) starts it afresh.
class LiveAnalysis {
public:
    LiveAnalysis();
    ~LiveAnalysis();
    LiveAnalysis(LiveAnalysis&&) noexcept;
    LiveAnalysis& operator=(LiveAnalysis&&) noexcept;

    LiveView update(const Envelope& envelope, const Release& release,
                    const AnalysisOptions& options);

private:
    struct Settled;

    bool continues(const Envelope& envelope, const std::vector<LiveSide>& sides,
                   const AnalysisOptions& options) const;
    // Walks the sides from `first_side` over `envelope` (the recording after the settled sides, its
    // times its own), filling the view; the flip point after `first_side` once its end is settled.
    std::optional<double> walk(LiveView& view, const Envelope& envelope, std::size_t first_side,
                               const AnalysisOptions& options);

    // The gaps of windows [from, to) of the followed envelope against their own levels, kept.
    const std::vector<Gap>& side_gaps(const Envelope& envelope, double from_secs, double to_secs);

    // The level statistics of the recording after the settled sides, and of its levels above the
    // rumble.
    std::unique_ptr<LiveLevels> m_levels;
    std::unique_ptr<LiveLevels> m_band;
    std::unordered_map<std::uint64_t, std::vector<Gap>> m_side_gaps;
    std::unique_ptr<Settled> m_settled;
};

// Fills the track starts of a side that has a start: placed cuts for an ended side, gaps near the
// listed durations (or predictions) for a side still playing at `now_secs`. A side without a start
// is left alone.
void live_side_update(LiveSide& side, std::span<const Gap> gaps, double now_secs,
                      const AnalysisOptions& options);

}  // namespace sondrel
