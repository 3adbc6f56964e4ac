#pragma once
// The 10 ms RMS level envelope of a recording, computed from a file or built block by block while
// recording. Gap detection, trimming and the waveforms read only this, never the samples.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/band_levels.hpp"
#include "core/audio/level_kernels.hpp"
#include "core/audio/reader.hpp"

namespace sondrel {

// Lowest level an envelope holds; digital silence reads exactly this.
inline constexpr float kSilenceDb = -120.0F;

// A stretch of a recording in seconds.
struct TimeSpan {
    double start_secs = 0.0;
    double end_secs = 0.0;

    bool operator==(const TimeSpan&) const = default;
};

struct Envelope {
    std::vector<float> levels;   // dB relative to full scale per window, never below -120
    double hop_secs = 0.0;       // window length in seconds: window frames / sample rate
    double peak = 0.0;           // largest absolute sample value, full scale = 1.0
    double duration_secs = 0.0;  // recording length in seconds
    // Integer recordings read from a file: the largest |sample| of every full window, in the
    // file's units (2^(bits-1) is full scale), so that the peak of a stretch needs only its
    // edges read again. Empty for float recordings and while recording.
    std::vector<std::uint32_t> window_peaks;
    // While recording: the level of each window above the rumble (see band_levels.hpp), which can
    // hide a quiet opening in `levels`; it may lack the last window or so of `levels`. Empty for
    // recordings read from a file, whose band levels are measured around their gaps only.
    std::vector<float> band_levels;

    bool operator==(const Envelope&) const = default;
};

// The envelope built while recording. Has no locking: the recorder guards it.
struct LiveEnvelope {
    std::vector<float> levels;         // finished windows
    std::uint64_t window_samples = 1;  // window_frames * channels
    double sum_squares = 0.0;          // of the window being filled
    std::uint64_t count = 0;           // samples in the window being filled
    double peak = 0.0;                 // since the reset
    std::uint64_t window_frames = 1;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 1;      // at least 1
    std::vector<float> band_levels;  // finished windows above the rumble
    BandFeed band;

    bool operator==(const LiveEnvelope&) const = default;
};

// round(0.01 * rate), at least 1: 441 at 44100 Hz, 480 at 48000, 960 at 96000, 1920 at 192000.
std::uint64_t envelope_window_frames(std::uint32_t sample_rate);

// 10 * log10(sum / count) as f32, never below -120 (NaN and a mean <= 0 give -120).
float window_level(double sum_squares, std::uint64_t count);

// Receives the total frames consumed after every block; false cancels.
using FramesProgress = std::function<bool(std::uint64_t frames_done)>;

// The envelope of everything the reader has left to read (pass a freshly opened reader). A read
// error is returned as it is; a false answer of `progress` gives AudioError::cancelled().
std::expected<Envelope, AudioError> file_envelope(AudioReader& reader,
                                                  const FramesProgress& progress);
// The same on a chosen kernel path (Avx2 only where avx2_available()); the result is identical.
std::expected<Envelope, AudioError> file_envelope(AudioReader& reader,
                                                  const FramesProgress& progress, KernelPath path);

// Starts a recording's envelope afresh.
void live_envelope_reset(LiveEnvelope& live, std::uint32_t sample_rate, std::uint16_t channels);

// Adds interleaved full-scale samples; a block need not hold whole frames or windows.
void live_envelope_push(LiveEnvelope& live, std::span<const float> samples);

// The finished windows (the one being filled is left out), with their levels above the rumble;
// duration = levels × hop.
Envelope live_envelope_snapshot(const LiveEnvelope& live);
// The same snapshot written over `envelope`, in its own buffers: polled again and again through a
// long recording, it copies into memory already in use instead of faulting in fresh pages.
void live_envelope_snapshot_into(const LiveEnvelope& live, Envelope& envelope);

// Median level of the windows floor(start / hop) to floor(end / hop), limited to the envelope; the
// lowest finite float when that range is empty.
float level_between(const Envelope& envelope, double start_secs, double end_secs);

}  // namespace sondrel
