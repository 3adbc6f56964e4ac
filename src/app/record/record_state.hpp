#pragma once
// What the record screen holds while it is open: the opened input, the release it follows, the
// folder it records into, and the live view with the countdown to the automatic stop.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/analysis/analysis.hpp"
#include "core/analysis/live.hpp"
#include "core/release/release.hpp"
#include "player/recorder.hpp"

namespace sondrel {

using RecordClock = std::chrono::steady_clock;
// Gives the current instant; tests pass a clock they move by hand.
using RecordNow = std::function<RecordClock::time_point()>;

inline constexpr RecordClock::duration kLiveIntervalFloor = std::chrono::milliseconds(200);
inline constexpr RecordClock::duration kAutoStopDelay = std::chrono::seconds(5);

struct RecordState {
    Release release;
    Recorder recorder;
    std::filesystem::path folder;
    std::optional<std::filesystem::path> path{};  // set while a recording is written
    LiveAnalysis analysis{};  // follows this recording from snapshot to snapshot
    // The last snapshots of the live envelope taken for the analysis and for the waveform: each
    // is refilled in place, so that a poll an hour in copies into memory already in use.
    Envelope snapshot{};
    Envelope waveform_snapshot{};
    std::optional<LiveView> live{};  // the last live analysis
    RecordClock::time_point live_at{};
    RecordClock::duration live_interval = kLiveIntervalFloor;
    std::optional<RecordClock::time_point> pending_stop{};
    AnalysisOptions options{};
    bool keep = false;  // go on recording although the record looks finished
    bool hold = false;  // the page holds the automatic stop while it asks something

    bool recording() const { return recorder.recording(); }
};

}  // namespace sondrel
