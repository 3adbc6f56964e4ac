#pragma once
// One interface through which every part of the program reads a recording's samples.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/sample_unpack.hpp"

namespace sondrel {

// One read's samples, interleaved, whole frames. Integers are right-aligned to the format's bits;
// floats are as stored. `End` means nothing is left (or zero frames were asked for).
struct SampleBlock {
    struct End {};
    std::variant<End, std::vector<std::int32_t>, std::vector<float>> samples;

    bool is_end() const { return std::holds_alternative<End>(samples); }
    const std::vector<std::int32_t>* ints() const {
        return std::get_if<std::vector<std::int32_t>>(&samples);
    }
    const std::vector<float>* floats() const { return std::get_if<std::vector<float>>(&samples); }
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    // The format found at open; never changes.
    virtual const AudioFormat& format() const = 0;
    // The next at most `max_frames` frames.
    virtual std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames) = 0;
    // The next read starts at `frame`; `frame` may equal the frame count, never exceed it.
    virtual std::expected<void, AudioError> seek(std::uint64_t frame) = 0;
    // Frames from the position on that the file actually held when opened (at most the frames
    // left); a bound for reserving memory, since a header may promise more than the file holds. 0:
    // unknown.
    virtual std::uint64_t frames_on_disk() const { return 0; }
    // How integer samples lie in the file, for readers that can hand out raw bytes (read_raw);
    // none for float samples and for readers that cannot.
    virtual std::optional<SampleLayout> raw_layout() const { return std::nullopt; }
    // The next at most `max_frames` frames (possibly fewer, never none before the end) as the file
    // stores them, into `bytes` (resized, its memory reused); 0 frames at the end. Only for
    // readers with a raw layout.
    virtual std::expected<std::uint64_t, AudioError> read_raw(std::uint64_t max_frames,
                                                              std::vector<std::uint8_t>& bytes);
};

// Opens and validates a WAV, AIFF or AIFC recording; the reader starts at frame 0.
std::expected<std::unique_ptr<AudioReader>, AudioError> open_recording(
    const std::filesystem::path& path);

// The channel, rate and sample-width rules every recording must meet (the path is for the text
// only).
std::expected<void, AudioError> check_format(const std::filesystem::path& path,
                                             const AudioFormat& format);

}  // namespace sondrel
