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

class AiffReader final : public SampleStreamReader {
public:
    // Walks every chunk after the 12-byte "FORM" header that `input` has already read; the reader
    // starts at frame 0.
    static std::expected<std::unique_ptr<AiffReader>, AudioError> open(std::filesystem::path path,
                                                                       FileInput input,
                                                                       AiffForm form);

    // True for AIFC files of compression type "sowt".
    bool little_endian() const { return m_little_endian; }

private:
    AiffReader(SampleStream stream, bool little_endian)
        : SampleStreamReader(std::move(stream)), m_little_endian(little_endian) {}

    bool m_little_endian;
};

}  // namespace sondrel
