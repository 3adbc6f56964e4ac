#pragma once
// Writes one track as a RIFF/WAVE file: header first with zero sizes, samples as they come, tag
// chunks after the audio, sizes patched in at the end.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/audio/reader.hpp"
#include "core/export/byte_digest.hpp"
#include "core/export/output_file.hpp"
#include "core/export/write_failure.hpp"

namespace sondrel {

inline constexpr std::string_view kWavTooLong = "track is too long for WAV (4 GB limit)";

// Header length for the output width: 44 (16-bit), 58 (float), 68 (24-bit, extensible).
std::uint64_t wav_header_bytes(std::uint16_t bits, bool is_float);

// Whether a track of `frames` with these tag chunks stays under the RIFF size's 32 bits.
bool wav_fits(std::uint64_t frames, std::uint16_t channels, std::uint16_t bits, bool is_float,
              std::uint64_t tag_bytes);

class WavTrackWriter {
public:
    WavTrackWriter(WavTrackWriter&&) noexcept = default;
    WavTrackWriter& operator=(WavTrackWriter&&) noexcept = default;

    std::uint64_t data_bytes() const { return m_data_bytes; }
    // Of the sample bytes written so far, for checking them against the file read back.
    const ByteDigest& data_digest() const { return m_data_digest; }

private:
    friend std::expected<WavTrackWriter, WriteFailure> start_wav(OutputFile file,
                                                                 std::uint16_t channels,
                                                                 std::uint32_t sample_rate,
                                                                 std::uint16_t bits, bool is_float);
    friend std::expected<void, WriteFailure> push_wav_block(WavTrackWriter& writer,
                                                            const SampleBlock& block);
    friend std::expected<void, WriteFailure> write_wav(
        WavTrackWriter writer, const std::vector<std::vector<std::uint8_t>>& tag_chunks);

    explicit WavTrackWriter(OutputFile file) : m_out(std::move(file)) {}

    OutputFile m_out;
    bool m_has_fact = false;
    std::uint64_t m_fact_pos = 0;
    std::uint64_t m_data_bytes = 0;
    ByteDigest m_data_digest;
    std::uint64_t m_data_size_pos = 0;
    std::uint16_t m_bits = 0;
    bool m_float = false;
    std::uint16_t m_channels = 0;
    std::vector<std::uint8_t> m_packed;  // one block's bytes, reused
};

// Writes the whole header (sizes 0) through the file's buffer.
std::expected<WavTrackWriter, WriteFailure> start_wav(OutputFile file, std::uint16_t channels,
                                                      std::uint32_t sample_rate, std::uint16_t bits,
                                                      bool is_float);

// Appends one block: Int for 16 or 24 bits, Float for 32.
std::expected<void, WriteFailure> push_wav_block(WavTrackWriter& writer, const SampleBlock& block);

// Pad byte, tag chunks, sizes, sync and close.
std::expected<void, WriteFailure> write_wav(
    WavTrackWriter writer, const std::vector<std::vector<std::uint8_t>>& tag_chunks);

}  // namespace sondrel
