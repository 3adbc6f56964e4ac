/*
 * Encodes one track into a FLAC file through libFLAC's callbacks. encode_flac writes a provisional
 * header and the metadata blocks, push_flac_samples feeds the encoder, and write_frame appends the
 * frames that come out to the file. finish_flac makes the encoder deliver its last frame and its
 * totals, then overwrites the header at offset 0. Callbacks and functions share one State, whose
 * abandoned flag decides whether an encoded frame may reach the file.
 */
#include "core/export/flac_out.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/export/flac_blocks.hpp"
#include "core/export/flac_encoder.hpp"
#include "core/export/output_file.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
// libFLAC holds the address of this object as its client data, so it has to stay where it is:
// moving a writer moves only the pointer to it.
struct FlacTrackWriter::State {
    FlacEncoderHandle encoder;
    std::optional<OutputFile> out;
    StreamInfo info;
    // Kept because the header is written twice and both versions must carry the same last-block
    // flag.
    bool has_blocks = false;
    // True while encode_flac writes header and blocks, false while samples are pushed, and true
    // again once finish_flac has the last frame.
    bool abandoned = true;        // until finish succeeds the encoder may not touch the file
    std::error_code write_error;  // the first failed frame write
    std::uint16_t channels = 0;
    std::uint64_t frames = 0;  // frames handed to the file

    // A failed file write reaches libFLAC only as a fatal callback status, so the stored system
    // error is preferred: it names the actual cause.
    WriteFailure failure() const {
        return write_error ? WriteFailure::system(write_error)
                           : flac_encoder_state_error(encoder.get());
    }
};

namespace {

// Runs inside the encoder's process and finish calls. Returning a fatal status makes the running
// call fail, and its caller then gets the reason from State::failure.
FLAC__StreamEncoderWriteStatus write_frame(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t samples, uint32_t,
                                           void* client_data) {
    auto* state = static_cast<FlacTrackWriter::State*>(client_data);
    // The encoder's own marker and metadata (samples 0) are replaced by ours.
    if (samples == 0 || state->abandoned) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    auto written = state->out->write({buffer, bytes});
    if (!written) {
        state->write_error = written.error();
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    ++state->frames;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Runs inside FLAC__stream_encoder_finish, when the totals are known. Only these values are taken
// over; rate, channels and bits stay as encode_flac set them, and finish_flac sets the block
// sizes.
void final_metadata(const FLAC__StreamEncoder*, const FLAC__StreamMetadata* metadata,
                    void* client_data) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* state = static_cast<FlacTrackWriter::State*>(client_data);
    const FLAC__StreamMetadata_StreamInfo& encoded = metadata->data.stream_info;
    state->info.min_frame_size = encoded.min_framesize;
    state->info.max_frame_size = encoded.max_framesize;
    state->info.total_samples = encoded.total_samples;
    std::copy(std::begin(encoded.md5sum), std::end(encoded.md5sum), state->info.md5.begin());
}

}  // namespace

FlacTrackWriter::FlacTrackWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}
FlacTrackWriter::FlacTrackWriter(FlacTrackWriter&&) noexcept = default;
FlacTrackWriter& FlacTrackWriter::operator=(FlacTrackWriter&&) noexcept = default;
FlacTrackWriter::~FlacTrackWriter() {
    // Deleting an unfinished encoder finishes it; nothing more may reach the abandoned file.
    if (m_state) m_state->abandoned = true;
}

std::expected<FlacTrackWriter, WriteFailure> encode_flac(
    const std::filesystem::path& path, std::uint32_t sample_rate, std::uint16_t channels,
    std::uint16_t bits, std::vector<std::vector<std::uint8_t>> blocks, ExistingFile existing) {
    auto state = std::make_unique<FlacTrackWriter::State>();
    state->channels = channels;
    // The encoder starts before the file is created, so a format it refuses leaves no file behind.
    // Its own marker and metadata may already arrive in write_frame here, while out is still
    // empty.
    auto encoder =
        start_flac_encoder(sample_rate, channels, bits, write_frame, final_metadata, state.get());
    if (!encoder) return std::unexpected(std::move(encoder).error());
    state->encoder = std::move(*encoder);

    // Must come before has_blocks is set and before the loop below, which reads the first byte of
    // each block.
    std::erase_if(blocks, [](const std::vector<std::uint8_t>& block) { return block.empty(); });
    state->has_blocks = !blocks.empty();

    auto file = OutputFile::create(path, existing);
    if (!file) return std::unexpected(WriteFailure::system(file.error()));
    state->out.emplace(std::move(*file));

    state->info.sample_rate = sample_rate;
    state->info.channels = channels;
    state->info.bits = bits;
    auto header = stream_header(state->info, state->has_blocks ? LastBlock::No : LastBlock::Yes);
    if (auto written = state->out->write(header); !written)
        return std::unexpected(WriteFailure::system(written.error()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::vector<std::uint8_t>& block = blocks[i];
        // The top bit of a block's first byte marks the last metadata block, the low seven bits
        // hold its type. Whatever flag came in is replaced: with two blocks, a leading 0x84
        // becomes 0x04 and a final 0x04 becomes 0x84.
        block[0] =
            static_cast<std::uint8_t>((block[0] & 0x7F) | (i + 1 == blocks.size() ? 0x80 : 0x00));
        if (auto written = state->out->write(block); !written)
            return std::unexpected(WriteFailure::system(written.error()));
    }
    // Header and blocks are in place, so audio frames may now follow them.
    state->abandoned = false;
    return FlacTrackWriter(std::move(state));
}

std::expected<void, WriteFailure> push_flac_samples(FlacTrackWriter& writer,
                                                    const SampleBlock& block) {
    if (block.is_end()) return {};
    const auto* ints = block.ints();
    SONDREL_ASSERT(ints != nullptr, "FLAC output is always integer");
    FlacTrackWriter::State& state = *writer.m_state;
    // The samples are interleaved: 8,192 values in two channels are 4,096 per channel. The encoder
    // gathers them into blocks itself, so one call may yield no frame or several.
    const auto frames = static_cast<std::uint32_t>(ints->size() / state.channels);
    if (frames == 0) return {};
    if (!FLAC__stream_encoder_process_interleaved(state.encoder.get(), ints->data(), frames)) {
        return std::unexpected(state.failure());
    }
    return {};
}

// Samples the encoder still holds for an unfilled block are neither flushed nor counted.
std::expected<std::uint64_t, WriteFailure> flush_flac_frames(FlacTrackWriter& writer) {
    FlacTrackWriter::State& state = *writer.m_state;
    if (auto flushed = state.out->flush(); !flushed)
        return std::unexpected(WriteFailure::system(flushed.error()));
    return state.frames;
}

// Taking the writer by value ends its life here on success and failure alike, so nothing can be
// pushed after finishing.
std::expected<FlacDigest, WriteFailure> finish_flac(FlacTrackWriter writer) {
    FlacTrackWriter::State& state = *writer.m_state;
    // Comes first because it emits the last, possibly shorter frame and calls final_metadata,
    // which fills the values the header below needs.
    if (!FLAC__stream_encoder_finish(state.encoder.get())) return std::unexpected(state.failure());
    if (state.write_error) return std::unexpected(WriteFailure::system(state.write_error));
    state.abandoned = true;
    // A shorter last frame doesn't lower the minimum: STREAMINFO leaves the last block out of it.
    state.info.min_block_size = kFlacBlockFrames;
    state.info.max_block_size = kFlacBlockFrames;
    auto header = stream_header(state.info, state.has_blocks ? LastBlock::No : LastBlock::Yes);
    OutputFile& out = *state.out;
    // Buffered bytes go out first, so that the provisional header of a short track can't land on
    // top of the final one.
    if (auto flushed = out.flush(); !flushed)
        return std::unexpected(WriteFailure::system(flushed.error()));
    if (auto written = out.write_at(0, header); !written)
        return std::unexpected(WriteFailure::system(written.error()));
    if (auto closed = out.sync_and_close(); !closed)
        return std::unexpected(WriteFailure::system(closed.error()));
    return state.info.md5;
}

}  // namespace sondrel
