#pragma once
// Frame ranges of a recording as floats, and the one-line text of a format.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/reader.hpp"

namespace sondrel {

struct DecodedAudio {
    AudioFormat format;          // the whole file's format (frames is the file's count)
    std::vector<float> samples;  // interleaved; integers scaled by 2^-(bits-1)
};

// Frames [from, min(to, frames)) of the file; an empty or out-of-range span gives no samples.
std::expected<DecodedAudio, AudioError> decode_range(const std::filesystem::path& path,
                                                     std::uint64_t from, std::uint64_t to);

// Appends a block's samples as floats: integers scaled by 2^-(bits-1), floats as stored; End adds
// none.
void append_decoded(const SampleBlock& block, const AudioFormat& format, std::vector<float>& out);

// "WAV 24-bit / 96 kHz stereo", "AIFF 16-bit / 44.1 kHz stereo", "WAV 32-bit float / 48 kHz mono".
std::string format_description(const AudioFormat& format);

}  // namespace sondrel
