#pragma once
// One recording's clock: frames and seconds at its sample rate, within its length.

#include <cstdint>

#include "core/audio/audio_format.hpp"

namespace sondrel {

class FrameClock {
public:
    FrameClock(std::uint32_t sample_rate, std::uint64_t frames)
        : m_sample_rate(sample_rate), m_frames(frames) {}
    explicit FrameClock(const AudioFormat& format)
        : FrameClock(format.sample_rate, format.frames) {}

    std::uint32_t sample_rate() const { return m_sample_rate; }
    std::uint64_t frames() const { return m_frames; }

    // secs × rate rounded half away from zero, saturating (negative gives 0), at most the length.
    std::uint64_t frame_at(double secs) const;
    // frame / rate.
    double secs_at(std::uint64_t frame) const;
    // secs_at rounded to the millisecond, as the records and the page show a place.
    double shown_secs(std::uint64_t frame) const;
    // `ms` milliseconds as whole frames, truncated toward zero.
    std::int64_t frames_in_ms(std::int64_t ms) const;
    // `frame` moved by `ms` milliseconds (truncated to whole frames), held within 0 and the length.
    std::uint64_t offset(std::uint64_t frame, std::int64_t ms) const;

private:
    std::uint32_t m_sample_rate;
    std::uint64_t m_frames;
};

}  // namespace sondrel
