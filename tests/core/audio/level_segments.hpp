#pragma once
// Envelopes made of stretches of constant level, for the tests that read levels window by window.

#include <cmath>
#include <cstddef>
#include <span>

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

}  // namespace sondrel::test
