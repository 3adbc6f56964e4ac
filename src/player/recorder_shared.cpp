/*
 * Takes each block of input samples from the capture callback, updates the level meters, and
 * queues the recorded channels for the writer while a recording runs. The capture side and the
 * other threads meet only in RecorderShared: relaxed atomics carry meters and counters, and
 * mutexes guard the capture link and the error text. The capture path only tries its lock, so it
 * never waits. Errors from the stream and from writing end up in one slot, where the first one
 * stays.
 */
#include "player/recorder_shared.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Non-negative floats order like their bit patterns, so a maximum needs no float compare-and-swap.
void raise_peak(std::atomic<std::uint32_t>& peak, float value) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    std::uint32_t current = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `current`, so the loop also ends once another thread has stored a
    // peak at least as high.
    while (bits > current &&
           !peak.compare_exchange_weak(current, bits, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Needs `stream_channels` above zero and `recorded_channels` no larger, or `src[c]` would reach
// into the next frame. With 4 stream channels and 2 recorded, samples 0, 1, 4 and 5 are kept.
void pick_channels(std::span<const float> samples, std::uint16_t stream_channels,
                   std::uint16_t recorded_channels, AudioBlock& out) {
    std::size_t frames = samples.size() / stream_channels;
    std::size_t start = out.size();
    out.resize(start + frames * recorded_channels);
    // Taken after the resize, which may move the storage.
    float* dest = out.data() + start;
    const float* src = samples.data();
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::uint16_t c = 0; c < recorded_channels; ++c) *dest++ = src[c];
        src += stream_channels;
    }
}

void on_input_block(RecorderShared& shared, std::span<const float> samples,
                    std::uint16_t stream_channels, std::uint16_t recorded_channels) {
    if (stream_channels == 0) return;
    SONDREL_ASSERT(
        recorded_channels >= 1 && recorded_channels <= 2 && recorded_channels <= stream_channels,
        "an input records one or two of its stream's channels");
    std::size_t frames = samples.size() / stream_channels;

    // Metering comes before the lock, so levels and clip flags work with no recording running.
    for (std::uint16_t c = 0; c < recorded_channels; ++c) {
        float peak = 0.0F;
        for (std::size_t f = 0; f < frames; ++f) {
            float value = std::fabs(samples[f * stream_channels + c]);
            if (value > peak) peak = value;  // NaN never compares greater
        }
        if (peak >= kClipThreshold) shared.clip_flags[c].store(true, std::memory_order_relaxed);
        raise_peak(shared.peaks[c], peak);
    }

    std::unique_lock guard(shared.capture_lock, std::try_to_lock);
    if (!guard.owns_lock() || !shared.capture) return;
    CaptureLink& link = *shared.capture;
    // Checked before a buffer is taken, so a stalled writer costs no allocation per block.
    if (link.blocks.full()) {
        shared.overrun_frames.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    // With no spare waiting, an empty block is used and pick_channels allocates its storage.
    AudioBlock block = link.spares.try_receive().value_or(AudioBlock{});
    // Clearing keeps the capacity, and it is needed because pick_channels appends.
    block.clear();
    pick_channels(samples.first(frames * stream_channels), stream_channels, recorded_channels,
                  block);
    // Sending swaps the block with an emptied slot, so what is destroyed here afterwards holds no
    // storage to free.
    if (link.blocks.try_send(block) == SendResult::Full) {
        shared.overrun_frames.fetch_add(frames, std::memory_order_relaxed);
    }
}

void set_recorder_error(RecorderShared& shared, std::string text) {
    std::lock_guard guard(shared.error_lock);
    if (!shared.error) shared.error = std::move(text);
}

std::string write_error(RecorderShared& shared, const std::string& error) {
    std::string text = fmt::format("couldn't write the recording: {}", error);
    set_recorder_error(shared, text);
    return text;
}

void input_error_callback(RecorderShared& shared, const StreamError& error) {
    switch (error.kind) {
        case StreamErrorKind::DeviceBusy:
        case StreamErrorKind::RealtimeDenied:
            return;
        case StreamErrorKind::Rerouted:
            shared.rerouted.store(true, std::memory_order_relaxed);
            return;
        case StreamErrorKind::Xrun:
            shared.dropouts.fetch_add(1, std::memory_order_relaxed);
            return;
        // Any kind not listed above counts as the end of the input and is kept as its error.
        default:
            set_recorder_error(shared, fmt::format("the input device stopped: {}", error.text));
            return;
    }
}

}  // namespace sondrel
