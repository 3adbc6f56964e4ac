/*
 * One pass over the levels gathers windows far below the noise floor into stretches, bridging
 * short louder breaks, and keeps the long ones as times in seconds.
 */
#include "core/split/needle_lifts.hpp"

#include <cstddef>
#include <span>

#include "core/split/tuning.hpp"

namespace sondrel {
std::vector<TimeSpan> find_needle_lifts(const Envelope& envelope, const LevelStats& stats) {
    const float below = stats.floor_db - kDropoutDb;
    const std::span<const float> levels(envelope.levels);
    const std::size_t shortest = windows_for_secs(kShortestLiftSecs, envelope.hop_secs);
    const std::size_t bridged = windows_for_secs(kHandlingSecs, envelope.hop_secs);
    const double hop = envelope.hop_secs;

    std::vector<TimeSpan> lifts;
    std::size_t start = 0;
    std::size_t end = 0;  // [start, end): the stretch being gathered, empty while start == end
    // A window's end can lie past the recording's duration, so times are capped there.
    auto secs = [&](std::size_t window) {
        const double t = static_cast<double>(window) * hop;
        return t > envelope.duration_secs ? envelope.duration_secs : t;
    };
    auto close = [&] {
        if (end - start >= shortest) lifts.push_back({secs(start), secs(end)});
    };
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (!(levels[i] < below)) continue;
        // Louder windows since the last low one: with end at 10 and i at 15, five are bridged if
        // bridged is at least 5.
        if (start == end || i - end > bridged) {
            close();
            start = i;
        }
        end = i + 1;
    }
    // A stretch reaching the last levels has no later low window to close it.
    close();
    return lifts;
}

}  // namespace sondrel
