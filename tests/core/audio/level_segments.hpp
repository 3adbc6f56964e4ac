#pragma once
// Envelopes made of stretches of constant level, for the tests that read levels window by window.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio/envelope.hpp"

namespace sondrel::test {

struct Segment {
    double secs;
    float level;
};

// An envelope of 10 ms windows holding each segment's level for its seconds.
inline Envelope envelope_of(std::span<const Segment> segments) {
    Envelope envelope;
    envelope.hop_secs = 0.01;
    for (const Segment& segment : segments) {
        const auto windows = static_cast<std::size_t>(std::llround(segment.secs * 100.0));
        envelope.levels.insert(envelope.levels.end(), windows, segment.level);
    }
    envelope.duration_secs = static_cast<double>(envelope.levels.size()) * 0.01;
    return envelope;
}

// Levels in stretches of one value each, counted in windows: {{-20, 1000}, {-60, 100}} is 10 s
// at -20 then 1 s at -60.
struct Stretch {
    float level;
    std::size_t windows;
};

// An envelope of 10 ms windows holding each stretch's level for its windows.
inline Envelope envelope_in_windows(const std::vector<Stretch>& stretches) {
    Envelope envelope;
    for (const Stretch& s : stretches) {
        envelope.levels.insert(envelope.levels.end(), s.windows, s.level);
    }
    envelope.hop_secs = 0.01;
    envelope.duration_secs = static_cast<double>(envelope.levels.size()) * 0.01;
    return envelope;
}

}  // namespace sondrel::test
