#pragma once
// Helpers shared by the recorder tests: inputs, pacing of pushed blocks, file bytes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "player/input_feed.hpp"
#include "support/child_process.hpp"
#include "support/track_file.hpp"

namespace sondrel::test {

InputInfo input_info(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 48000);

// Waits (bounded) until the writer has written `frames` frames.
void wait_for_frames(const Recorder& recorder, std::uint64_t frames);

// Little-endian signed samples of `bytes_per_sample` bytes from `bytes`, starting at `offset`.
std::vector<std::int32_t> pcm_samples(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      unsigned bytes_per_sample);

}  // namespace sondrel::test
