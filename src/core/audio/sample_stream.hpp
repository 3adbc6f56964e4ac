#pragma once
// The reading and seeking that WAV and AIFF readers share once their chunks are known: frames from
// `data_start` onwards, unpacked a bounded step at a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/file_input.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/sample_unpack.hpp"

namespace sondrel {

// An unexpected end of the file is a damaged file; anything else keeps the system's error.
AudioError input_failure(const std::filesystem::path& path, const InputError& error);

class SampleStream {
public:
    // At most this many frames are read from the file at once, whatever a caller asks for, so a
    // header that promises more than the file holds never makes us allocate for the promise.
    static constexpr std::uint64_t kStepFrames = 65536;

    SampleStream(std::filesystem::path path, FileInput input, AudioFormat format,
                 std::uint64_t data_start, SampleLayout layout);

    const AudioFormat& format() const { return m_format; }
    const std::filesystem::path& path() const { return m_path; }
    // Integer samples only; float files have no raw layout.
    std::optional<SampleLayout> layout() const {
        if (m_format.is_float) return std::nullopt;
        return m_layout;
    }
    std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames);
    std::expected<void, AudioError> seek(std::uint64_t frame);
    // The next at most min(max_frames, kStepFrames) frames as stored, into `bytes`; 0 at the end.
    std::expected<std::uint64_t, AudioError> read_raw(std::uint64_t max_frames,
                                                      std::vector<std::uint8_t>& bytes);
    // Frames between the position and the promised end that the file held when it was opened.
    std::uint64_t frames_on_disk() const;

private:
    template <typename Sample>
    std::expected<std::vector<Sample>, AudioError> read_frames(std::uint64_t frames);

    std::filesystem::path m_path;
    FileInput m_input;
    AudioFormat m_format;
    std::uint64_t m_data_start = 0;
    SampleLayout m_layout;
    std::uint64_t m_frame_bytes = 0;
    std::uint64_t m_frames_left = 0;
    std::vector<std::uint8_t> m_bytes;  // kept between reads
};

// A reader that hands every call to its stream; WAV and AIFF readers add only what their headers
// tell.
class SampleStreamReader : public AudioReader {
public:
    const AudioFormat& format() const override { return m_stream.format(); }
    std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames) override {
        return m_stream.read(max_frames);
    }
    std::expected<void, AudioError> seek(std::uint64_t frame) override {
        return m_stream.seek(frame);
    }
    std::uint64_t frames_on_disk() const override { return m_stream.frames_on_disk(); }
    std::optional<SampleLayout> raw_layout() const override { return m_stream.layout(); }
    std::expected<std::uint64_t, AudioError> read_raw(std::uint64_t max_frames,
                                                      std::vector<std::uint8_t>& bytes) override {
        return m_stream.read_raw(max_frames, bytes);
    }

protected:
    explicit SampleStreamReader(SampleStream stream) : m_stream(std::move(stream)) {}

private:
    SampleStream m_stream;
};

}  // namespace sondrel
