#pragma once
// The body of the "sondrel-recorder" thread: turns queued float blocks into the WAV file, counts
// clipped samples, feeds the live envelope and keeps the header current.

#include <cstdint>
#include <expected>
#include <string>

#include "player/quantiser.hpp"
#include "player/recorder_shared.hpp"
#include "player/recording_wav.hpp"

namespace sondrel {

// 0xFFEFFFD3: the largest data chunk that leaves room for a 1 MiB buffer and the header.
inline constexpr std::uint64_t kDataCapBytes = 4'293'918'675ULL;

// Whole frames that fit under `cap_bytes`: 1,073,479,668 for 16-bit stereo, 715,653,112 for 24-bit.
std::uint64_t cap_frames(std::uint16_t bits, std::uint16_t channels,
                         std::uint64_t cap_bytes = kDataCapBytes);

struct WriterSetup {
    std::uint32_t rate = 0;
    std::uint16_t bits = 16;
    std::uint16_t channels = 2;
    Dither dither = Dither::Off;
    std::uint64_t cap_bytes = kDataCapBytes;
};

// Runs until the blocks channel is closed and drained. The error is the first write error's text,
// or "couldn't finish the recording: {error}".
std::expected<void, std::string> writer_thread(SpscReceiver<AudioBlock> blocks,
                                               SpscSender<AudioBlock> spares,
                                               RecordingWavWriter wav, RecorderShared& shared,
                                               const WriterSetup& setup);

}  // namespace sondrel
