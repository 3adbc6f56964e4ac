#pragma once
// The block an opened input shares among the Recorder, the capture callback, the stream's error
// callback and the writer thread, and what the capture side does with every block it gets.

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio/envelope.hpp"
#include "player/spsc_channel.hpp"
#include "player/stream_error.hpp"

namespace sondrel {

using AudioBlock = std::vector<float>;  // whole interleaved frames of the recorded channels

inline constexpr std::size_t kBlockQueueCapacity = 1024;
inline constexpr std::uint64_t kNoClipFrame = std::numeric_limits<std::uint64_t>::max();
// 1 - 2^-15: a float at or above this becomes the highest 16-bit value.
inline constexpr float kClipThreshold = 0.999969482421875F;

// The capture side's ends of a running recording's two channels.
struct CaptureLink {
    SpscSender<AudioBlock> blocks;    // capture -> writer
    SpscReceiver<AudioBlock> spares;  // writer -> capture, buffers to reuse
};

struct RecorderShared {
    std::mutex error_lock;
    std::optional<std::string> error;  // the first error stays for the input's life

    std::array<std::atomic<std::uint32_t>, 2> peaks{};  // f32 bit patterns of non-negative peaks

    std::mutex capture_lock;  // the capture side only tries it
    std::optional<CaptureLink> capture;

    std::atomic<std::uint64_t> overrun_frames{0};
    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> clipped_samples{0};
    std::atomic<std::uint64_t> first_clip_frame{kNoClipFrame};
    std::atomic<std::uint64_t> dropouts{0};

    std::mutex envelope_lock;
    std::optional<LiveEnvelope> envelope;

    std::array<std::atomic<bool>, 2> clip_flags{};
    std::atomic<bool> full{false};
    std::atomic<bool> rerouted{false};
};

// The capture callback's body: meters every block, and hands its recorded channels to the writer
// while a recording runs. Never blocks; allocates only while the spare buffers are still growing.
// `recorded_channels` is 1 or 2 and at most `stream_channels`; a trailing partial frame is ignored.
void on_input_block(RecorderShared& shared, std::span<const float> samples,
                    std::uint16_t stream_channels, std::uint16_t recorded_channels);

// Appends the first `recorded_channels` samples of every whole frame to `out`.
void pick_channels(std::span<const float> samples, std::uint16_t stream_channels,
                   std::uint16_t recorded_channels, AudioBlock& out);

// Keeps `text` unless an error is stored already.
void set_recorder_error(RecorderShared& shared, std::string text);

// "couldn't write the recording: {error}", also stored as the recorder's error.
std::string write_error(RecorderShared& shared, const std::string& error);

// The shared-mode stream's error callback.
void input_error_callback(RecorderShared& shared, const StreamError& error);

}  // namespace sondrel
