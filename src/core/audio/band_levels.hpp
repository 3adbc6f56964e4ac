#pragma once
// Levels of a recording above its rumble, measured only around the ends of gaps. Rumble from the
// turntable and the pressing (a few tens of hertz) swells and falls within every 10 ms window of
// the plain envelope, and can lie well above the groove's hiss: the first notes of a fade-in or a
// quiet first note, far above it in pitch, then hide under its level. Above the rumble the groove
// noise is steady and those notes stand out.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/high_pass.hpp"
#include "core/audio/reader.hpp"

namespace sondrel {

// Envelope windows [from, to).
struct WindowSpan {
    std::size_t from = 0;
    std::size_t to = 0;

    bool operator==(const WindowSpan&) const = default;
};

// The spans sorted, with empty ones left out and overlapping or touching ones joined into one.
std::vector<WindowSpan> joined_spans(std::vector<WindowSpan> spans);

// The levels of consecutive envelope windows above the rumble band.
struct BandStretch {
    std::size_t first = 0;      // envelope window of levels[0]
    std::vector<float> levels;  // dB relative to full scale, never below -120

    bool operator==(const BandStretch&) const = default;
};

// The windows measured so far, in stretches in time order that neither overlap nor touch.
struct BandLevels {
    std::vector<BandStretch> stretches;

    // The levels of windows [max(from, the stretch's first window), to) of the stretch that holds
    // window to - 1, with the window of their first level; none when no stretch reaches to `to`.
    struct Part {
        std::size_t first = 0;
        std::span<const float> levels;
    };
    Part ending_at(std::size_t from, std::size_t to) const;

    bool operator==(const BandLevels&) const = default;
};

// The windows of both, in stretches that neither overlap nor touch; where both hold a window, the
// level `kept` holds.
BandLevels joined_band_levels(const BandLevels& kept, const BandLevels& added);

// Band levels seen from an envelope whose window 0 is window `offset` of the recording (one side of
// a whole-album recording); `levels` null when the recording was not measured.
struct BandView {
    const BandLevels* levels = nullptr;
    std::size_t offset = 0;

    BandLevels::Part ending_at(std::size_t from, std::size_t to) const;
};

// Measures the windows of `spans` (in any order; overlapping and touching spans are joined) from
// `reader`, whose envelope windows hold `window_frames` frames each. Windows past the end of the
// recording are left out. The reader's position is changed.
std::expected<BandLevels, AudioError> measure_band_levels(AudioReader& reader,
                                                          std::vector<WindowSpan> spans,
                                                          std::uint64_t window_frames);

// measure_band_levels of each list of spans on its own (the lists are not joined with each other),
// reading through one set of buffers: one band per list, in order.
std::expected<std::vector<BandLevels>, AudioError> measure_band_groups(
    AudioReader& reader, std::vector<std::vector<WindowSpan>> groups, std::uint64_t window_frames);

// The band levels of samples that arrive block by block, as while recording: window by window, the
// levels measure_band_levels gives for the same samples read from a file of floats.
struct BandFeed {
    HighPassFilter filter;
    std::uint64_t group_samples = 1;  // samples summed into one filtered sample: frames × channels
    double scale = 1.0;               // a group's sum back to one full-scale sample
    std::uint64_t step = 1;           // frames of a group
    std::uint64_t window_frames = 1;
    double group_sum = 0.0;  // of the group being filled
    std::uint64_t group_filled = 0;
    std::uint64_t groups = 0;  // filtered so far
    std::uint64_t window = 0;  // the window being filled
    double window_sum = 0.0;   // of its filtered samples' squares
    std::uint64_t window_count = 0;

    bool operator==(const BandFeed&) const = default;
};

// A feed from the first frame of a recording with `channels` (at least 1) interleaved channels,
// whose envelope windows hold `window_frames` frames.
BandFeed band_feed(std::uint32_t sample_rate, std::uint16_t channels, std::uint64_t window_frames);

// Adds interleaved full-scale samples (a block need not hold whole frames), appending to `levels`
// the level of each window once the first filtered sample after it is in: the levels lag the
// samples by up to one group of frames.
void band_feed_push(BandFeed& feed, std::span<const float> samples, std::vector<float>& levels);

}  // namespace sondrel
