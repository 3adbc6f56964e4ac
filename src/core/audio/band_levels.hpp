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

}  // namespace sondrel
