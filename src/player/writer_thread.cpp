/*
 * Drains recorded float blocks from a channel into a WAV writer until the channel closes. Each
 * block is trimmed to the room left under the byte cap, checked for clipping, quantised in chunks
 * and written, then pushed to the live envelope and added to the shared frame count. After a write
 * failure or once the file is full, the loop still receives blocks and hands them back, but stores
 * nothing more. The file is finished after the loop, even when a write failed.
 */
#include "player/writer_thread.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

#include "core/util/assert.hpp"

namespace sondrel {

std::uint64_t cap_frames(std::uint16_t bits, std::uint16_t channels, std::uint64_t cap_bytes) {
    // Rounds down to whole frames: 100 bytes of 24-bit stereo, at 6 bytes a frame, give 16 frames.
    // Fewer than 8 bits or zero channels would divide by zero.
    return cap_bytes / (static_cast<std::uint64_t>(bits / 8) * channels);
}

namespace {

constexpr std::size_t kChunkSamples = 4096;

void count_clips(RecorderShared& shared, std::span<const float> samples, std::uint64_t first_frame,
                 std::uint16_t channels) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) >= kClipThreshold) {
            // The old count is returned, so the clip that finds 0 stores the frame. Sample 5 of a
            // stereo block lies in frame `first_frame` + 2.
            if (shared.clipped_samples.fetch_add(1, std::memory_order_relaxed) == 0) {
                shared.first_clip_frame.store(first_frame + i / channels,
                                              std::memory_order_relaxed);
            }
        }
    }
}

}  // namespace

std::expected<void, std::string> writer_thread(SpscReceiver<AudioBlock> blocks,
                                               SpscSender<AudioBlock> spares,
                                               RecordingWavWriter wav, RecorderShared& shared,
                                               const WriterSetup& setup) {
    using Clock = std::chrono::steady_clock;
    const std::uint64_t max_frames = cap_frames(setup.bits, setup.channels, setup.cap_bytes);
    Quantiser quantiser(setup.bits, setup.dither);
    std::array<std::int32_t, kChunkSamples> ints{};
    Clock::time_point last_flush = Clock::now();
    std::optional<std::string> failure;

    while (std::optional<AudioBlock> block = blocks.receive()) {
        SONDREL_ASSERT(block->size() % setup.channels == 0, "recorded blocks hold whole frames");
        if (!failure && !shared.full.load(std::memory_order_relaxed)) {
            std::uint64_t written = shared.frames_written.load(std::memory_order_relaxed);
            // Trimming here keeps `written` from passing `max_frames`, so the subtraction can't
            // wrap. With 10 stereo frames left, a 64-sample block is cut to 20 samples.
            std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(block->size(), (max_frames - written) * setup.channels));
            std::span<const float> samples(block->data(), take);
            count_clips(shared, samples, written, setup.channels);
            for (std::size_t at = 0; at < take && !failure; at += kChunkSamples) {
                std::size_t n = std::min(kChunkSamples, take - at);
                quantiser.convert(samples.subspan(at, n), std::span(ints).first(n));
                if (auto ok = wav.write_samples(std::span(ints).first(n)); !ok) {
                    failure = write_error(shared, ok.error());
                }
            }
            if (!failure) {
                {
                    std::lock_guard guard(shared.envelope_lock);
                    if (shared.envelope) live_envelope_push(*shared.envelope, samples);
                }
                std::uint64_t frames = take / setup.channels;
                shared.frames_written.store(written + frames, std::memory_order_relaxed);
                if (written + frames >= max_frames)
                    shared.full.store(true, std::memory_order_relaxed);
                Clock::time_point now = Clock::now();
                if (now - last_flush >= std::chrono::seconds(1)) {
                    last_flush = now;
                    if (auto ok = wav.flush(); !ok) failure = write_error(shared, ok.error());
                }
            }
        }
        // A block the spares channel doesn't take is freed here instead of being reused.
        if (spares.try_send(*block) != SendResult::Sent) block.reset();
    }

    auto finished = wav.finish();
    // The write error came first and is the cause to report, so it wins over an error from
    // finishing.
    if (failure) return std::unexpected(*failure);
    if (!finished) {
        return std::unexpected(fmt::format("couldn't finish the recording: {}", finished.error()));
    }
    return {};
}

}  // namespace sondrel
