#pragma once
// libFLAC's encoder as every track file is encoded: the same settings whether a track is encoded
// whole or in stretches, so that both give the same frames.

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "core/export/write_failure.hpp"

namespace sondrel {

struct FlacEncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using FlacEncoderHandle = std::unique_ptr<FLAC__StreamEncoder, FlacEncoderDeleter>;

// "FLAC encoder: {}" with the encoder's complaint.
WriteFailure flac_encoder_error(std::string_view message);
WriteFailure flac_encoder_state_error(const FLAC__StreamEncoder* encoder);

enum class FlacEncoderDigest { Keep, Skip };

// A new encoder at level 5 with fixed 4,096-sample blocks, started on a stream whose bytes go to
// `write` (and the final STREAMINFO to `metadata`, if given) with `client`. Each frame is encoded
// on its own (no loose mid-side stereo, which would carry a choice from frame to frame).
// `Skip` spares the MD5 of the samples where the caller takes it itself.
std::expected<FlacEncoderHandle, WriteFailure> start_flac_encoder(
    std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits,
    FLAC__StreamEncoderWriteCallback write, FLAC__StreamEncoderMetadataCallback metadata,
    void* client, FlacEncoderDigest digest = FlacEncoderDigest::Keep);

}  // namespace sondrel
