/*
 * Converts between frames, seconds and milliseconds at one sample rate; only frame_at and offset
 * hold their result to the recording's length.
 */
#include "core/analysis/frame_clock.hpp"

#include <algorithm>
#include <limits>

#include "core/analysis/analysis.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {

std::uint64_t FrameClock::frame_at(double secs) const {
    return secs_to_frame(secs, m_sample_rate, m_frames);
}

double FrameClock::secs_at(std::uint64_t frame) const {
    return frame_to_secs(frame, m_sample_rate);
}

double FrameClock::shown_secs(std::uint64_t frame) const {
    return round_millis(secs_at(frame));
}

// Widening before the multiply keeps the product exact: at 44100 Hz, -1 ms is -44100 / 1000,
// giving -44.
std::int64_t FrameClock::frames_in_ms(std::int64_t ms) const {
    // rate × ms fits 128 bits for every ms, and the quotient 64 bits for every rate we read.
    const Int128 frames = static_cast<Int128>(m_sample_rate) * ms / 1000;
    return static_cast<std::int64_t>(std::clamp<Int128>(frames,
                                                        std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()));
}

std::uint64_t FrameClock::offset(std::uint64_t frame, std::int64_t ms) const {
    // The minimum caps only the far end; saturating_offset stops at 0, so at 44100 Hz frame 100
    // moved -10 ms (-441 frames) gives 0.
    return std::min(saturating_offset(frame, frames_in_ms(ms)), m_frames);
}

}  // namespace sondrel
