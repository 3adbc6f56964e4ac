#pragma once
// What the recording screen shows while a record is recorded side after side into one file: which
// side is playing, where each recorded side starts and ends, and where its tracks start (found at a
// gap or predicted from the listed durations). Rebuilt from every envelope snapshot; only the level
// statistics of what earlier snapshots held may be kept (LiveAnalysis).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/envelope.hpp"
#include "core/audio/gaps.hpp"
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

// Follows one recording from snapshot to snapshot: the same views as update_live, but the level
// statistics of what earlier snapshots held are kept, so that a refresh an hour into a recording
// stays cheap. A snapshot of another recording starts it afresh.
class LiveAnalysis {
public:
    LiveAnalysis();
    ~LiveAnalysis();
    LiveAnalysis(LiveAnalysis&&) noexcept;
    LiveAnalysis& operator=(LiveAnalysis&&) noexcept;

    LiveView update(const Envelope& envelope, const Release& release,
                    const AnalysisOptions& options);

private:
    std::unique_ptr<LiveLevels> m_levels;
};

// Fills the track starts of a side that has a start: placed cuts for an ended side, gaps near the
// listed durations (or predictions) for a side still playing at `now_secs`. A side without a start
// is left alone.
void live_side_update(LiveSide& side, std::span<const Gap> gaps, double now_secs,
                      const AnalysisOptions& options);

}  // namespace sondrel
