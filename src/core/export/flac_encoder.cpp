/*
 * Creates a libFLAC stream encoder and hands it over ready for samples, or says why it would not
 * start. start_flac_encoder allocates, configures, may switch off the digest and only then
 * initialises the stream, because libFLAC takes settings only before initialisation. One error
 * builder wraps a given text, the other reads the cause from the encoder's state. The handle
 * deletes the encoder on an early return.
 */
#include "core/export/flac_encoder.hpp"

#include <FLAC/format.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include "core/export/flac_out.hpp"

namespace sondrel {

WriteFailure flac_encoder_error(std::string_view message) {
    return WriteFailure::own(fmt::format("FLAC encoder: {}", message));
}

// Reads the state at the moment of the call, so the encoder must still be alive and not yet reset.
WriteFailure flac_encoder_state_error(const FLAC__StreamEncoder* encoder) {
    return flac_encoder_error(
        FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)]);
}

namespace {

bool configure(FLAC__StreamEncoder* encoder, std::uint32_t sample_rate, std::uint16_t channels,
               std::uint16_t bits) {
    // Rates FLAC frames cannot name (96,001 Hz and the like) leave the streamable subset.
    const bool subset = FLAC__format_sample_rate_is_subset(sample_rate);
    // The chain stops at the first refused setting. The compression level must come before loose
    // mid-side, because it sets that switch itself and could undo the choice made here.
    return FLAC__stream_encoder_set_channels(encoder, channels) &&
           FLAC__stream_encoder_set_bits_per_sample(encoder, bits) &&
           FLAC__stream_encoder_set_sample_rate(encoder, sample_rate) &&
           FLAC__stream_encoder_set_compression_level(encoder, kFlacCompressionLevel) &&
           FLAC__stream_encoder_set_blocksize(encoder, kFlacBlockFrames) &&
           FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, false) &&
           FLAC__stream_encoder_set_streamable_subset(encoder, subset);
}

// libFLAC exports the switch without declaring it, so it is looked up and, where missing, the
// encoder just takes a digest nobody reads.
void skip_digest(FLAC__StreamEncoder* encoder) {
    using Switch = FLAC__bool (*)(FLAC__StreamEncoder*, FLAC__bool);
    // Looked up on first use and then kept. Initialising a local static is thread-safe, so several
    // threads may start encoders at once.
    static const auto set_do_md5 =
        reinterpret_cast<Switch>(::dlsym(RTLD_DEFAULT, "FLAC__stream_encoder_set_do_md5"));
    if (set_do_md5 != nullptr) set_do_md5(encoder, false);
}

}  // namespace

std::expected<FlacEncoderHandle, WriteFailure> start_flac_encoder(
    std::uint32_t sample_rate, std::uint16_t channels, std::uint16_t bits,
    FLAC__StreamEncoderWriteCallback write, FLAC__StreamEncoderMetadataCallback metadata,
    void* client, FlacEncoderDigest digest) {
    FlacEncoderHandle encoder(FLAC__stream_encoder_new());
    if (encoder == nullptr) return std::unexpected(flac_encoder_error("out of memory"));
    if (!configure(encoder.get(), sample_rate, channels, bits))
        return std::unexpected(flac_encoder_state_error(encoder.get()));
    if (digest == FlacEncoderDigest::Skip) skip_digest(encoder.get());
    // The two null callbacks are seek and tell. Without them libFLAC cannot go back to rewrite
    // STREAMINFO, so its final values reach the caller only through `metadata`.
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_stream(encoder.get(), write, nullptr, nullptr, metadata, client);
    // This code only says that the cause lies in the encoder's state; the other failures have a
    // text of their own.
    if (init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR)
        return std::unexpected(flac_encoder_state_error(encoder.get()));
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return std::unexpected(flac_encoder_error(FLAC__StreamEncoderInitStatusString[init]));
    return encoder;
}

}  // namespace sondrel
