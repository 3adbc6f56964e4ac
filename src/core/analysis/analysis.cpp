/*
 * Converts between seconds and frames and fills in a track's span from the two boundaries around
 * it.
 */
#include "core/analysis/analysis.hpp"

#include <algorithm>

#include "core/util/numeric.hpp"

namespace sondrel {

std::optional<HiddenAudio> SideAnalysis::audible_hidden_audio() const {
    if (hidden_audio && !hidden_audio->quiet) return hidden_audio;
    return std::nullopt;
}

// For example, 2.5 s at 44100 Hz is frame 110250, or 100000 if the recording has only that many.
std::uint64_t secs_to_frame(double secs, std::uint32_t sample_rate, std::uint64_t frames) {
    return std::min(round_to<std::uint64_t>(secs * static_cast<double>(sample_rate)), frames);
}

// The sample rate must not be 0.
double frame_to_secs(std::uint64_t frame, std::uint32_t sample_rate) {
    return static_cast<double>(frame) / static_cast<double>(sample_rate);
}

double round_millis(double value) {
    return round_half_away(value * 1000.0) / 1000.0;
}

void set_track_span(TrackAnalysis& track, const TrackBoundary& before, const TrackBoundary& after,
                    std::uint32_t sample_rate) {
    track.start_frame = before.frame;
    track.end_frame = after.frame;
    // Seconds are derived from the exact frames, so rounding for display never shifts a cut.
    track.start_secs = round_millis(frame_to_secs(before.frame, sample_rate));
    track.end_secs = round_millis(frame_to_secs(after.frame, sample_rate));
    track.confidence = round_millis(std::min(before.confidence, after.confidence));
    // Neighbouring tracks given the same flagged boundary are both marked.
    track.needs_review = before.flagged || after.flagged;
}

}  // namespace sondrel
