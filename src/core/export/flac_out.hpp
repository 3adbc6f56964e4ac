#pragma once
// Writes one track as a FLAC file: our own stream marker, STREAMINFO and metadata blocks, frames
// from libFLAC (fixed 4,096-sample blocks, level 5), and STREAMINFO rewritten with the final
// values.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/audio/reader.hpp"
#include "core/export/output_file.hpp"
#include "core/export/write_failure.hpp"

namespace sondrel {

// The MD5 of a FLAC stream's samples, as STREAMINFO holds it.
using FlacDigest = std::array<std::uint8_t, 16>;

inline constexpr std::uint32_t kFlacBlockFrames = 4096;
inline constexpr std::uint32_t kFlacCompressionLevel = 5;

class FlacTrackWriter {
public:
    FlacTrackWriter(FlacTrackWriter&&) noexcept;
    FlacTrackWriter& operator=(FlacTrackWriter&&) noexcept;
    ~FlacTrackWriter();

    struct State;

private:
    friend std::expected<FlacTrackWriter, WriteFailure> encode_flac(
        const std::filesystem::path& path, std::uint32_t sample_rate, std::uint16_t channels,
        std::uint16_t bits, std::vector<std::vector<std::uint8_t>> blocks, ExistingFile existing);
    friend std::expected<void, WriteFailure> push_flac_samples(FlacTrackWriter& writer,
                                                               const SampleBlock& block);
    friend std::expected<std::uint64_t, WriteFailure> flush_flac_frames(FlacTrackWriter& writer);
    friend std::expected<FlacDigest, WriteFailure> finish_flac(FlacTrackWriter writer);

    explicit FlacTrackWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Starts the encoder, creates the file and writes the header with placeholder values and the
// metadata blocks (empty ones dropped, the last one flagged). The file is created as
// `OutputFile::create` does.
std::expected<FlacTrackWriter, WriteFailure> encode_flac(
    const std::filesystem::path& path, std::uint32_t sample_rate, std::uint16_t channels,
    std::uint16_t bits, std::vector<std::vector<std::uint8_t>> blocks,
    ExistingFile existing = ExistingFile::Refuse);

// Encodes an Int block's samples, frame by frame as they fill.
std::expected<void, WriteFailure> push_flac_samples(FlacTrackWriter& writer,
                                                    const SampleBlock& block);

// Moves what is encoded so far out of the write buffer into the file, so that it can be read back
// while the track is still being written. Returns how many frames the file holds.
std::expected<std::uint64_t, WriteFailure> flush_flac_frames(FlacTrackWriter& writer);

// Encodes the last frame, rewrites STREAMINFO (block sizes 4,096, sample count, MD5), syncs,
// closes. Returns the MD5 the encoder computed, so verification need not compute it again.
std::expected<FlacDigest, WriteFailure> finish_flac(FlacTrackWriter writer);

}  // namespace sondrel
