#pragma once
// Reader of RIFF/WAVE files: plain and extensible format chunks, 16/24-bit integers in 2-, 3- or
// 4-byte slots, and 32-bit floats.

#include <expected>
#include <filesystem>
#include <memory>

#include "core/audio/file_input.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/sample_stream.hpp"

namespace sondrel {

class WavReader final : public SampleStreamReader {
public:
    // Walks the chunks after the 12-byte "RIFF"/"WAVE" header that `input` has already read, up to
    // "data"; the reader starts at frame 0.
    static std::expected<std::unique_ptr<WavReader>, AudioError> open(std::filesystem::path path,
                                                                      FileInput input);

    // Bytes each sample occupies in the file: 2, 3 or 4.
    unsigned slot_bytes() const { return m_slot_bytes; }

private:
    WavReader(SampleStream stream, unsigned slot_bytes)
        : SampleStreamReader(std::move(stream)), m_slot_bytes(slot_bytes) {}

    unsigned m_slot_bytes;
};

}  // namespace sondrel
