#pragma once
// Reader of AIFF and uncompressed AIFC files ("NONE", "twos" big-endian, "sowt" little-endian),
// 16 or 24-bit integers.

#include <expected>
#include <filesystem>
#include <memory>

#include "core/audio/file_input.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/sample_stream.hpp"

namespace sondrel {

enum class AiffForm { Aiff, Aifc };

class AiffReader final : public AudioReader {
public:
    // Walks every chunk after the 12-byte "FORM" header that `input` has already read; the reader
    // starts at frame 0.
    static std::expected<std::unique_ptr<AiffReader>, AudioError> open(std::filesystem::path path,
                                                                       FileInput input,
                                                                       AiffForm form);

    const AudioFormat& format() const override { return m_stream.format(); }
    std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames) override {
        return m_stream.read(max_frames);
    }
    std::expected<void, AudioError> seek(std::uint64_t frame) override {
        return m_stream.seek(frame);
    }
    std::uint64_t frames_on_disk() const override { return m_stream.frames_on_disk(); }

    // True for AIFC files of compression type "sowt".
    bool little_endian() const { return m_little_endian; }

private:
    AiffReader(SampleStream stream, bool little_endian)
        : m_stream(std::move(stream)), m_little_endian(little_endian) {}

    SampleStream m_stream;
    bool m_little_endian;
};

}  // namespace sondrel
