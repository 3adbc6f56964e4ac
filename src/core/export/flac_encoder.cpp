#include "core/export/flac_encoder.hpp"

#include <FLAC/format.h>
#include <fmt/format.h>

#include "core/export/flac_out.hpp"

namespace sondrel {

WriteFailure flac_encoder_error(std::string_view message) {
    return WriteFailure::own(fmt::format("FLAC encoder: {}", message));
}

WriteFailure flac_encoder_state_error(const FLAC__StreamEncoder* encoder) {
    return flac_encoder_error(
        FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)]);
}

bool configure_flac_encoder(FLAC__StreamEncoder* encoder, std::uint32_t sample_rate,
                            std::uint16_t channels, std::uint16_t bits) {
    // Rates FLAC frames cannot name (96,001 Hz and the like) leave the streamable subset.
    const bool subset = FLAC__format_sample_rate_is_subset(sample_rate);
    return FLAC__stream_encoder_set_channels(encoder, channels) &&
           FLAC__stream_encoder_set_bits_per_sample(encoder, bits) &&
           FLAC__stream_encoder_set_sample_rate(encoder, sample_rate) &&
           FLAC__stream_encoder_set_compression_level(encoder, kFlacCompressionLevel) &&
           FLAC__stream_encoder_set_blocksize(encoder, kFlacBlockFrames) &&
           FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, false) &&
           FLAC__stream_encoder_set_streamable_subset(encoder, subset);
}

}  // namespace sondrel
