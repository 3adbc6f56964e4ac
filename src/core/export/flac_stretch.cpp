/*
 * Encodes a run of samples into FLAC frames held in memory, and checks such a run once it is in a
 * file. FlacStretchEncoder feeds libFLAC, whose take_frame callback renumbers each frame and
 * appends it to a buffer that finish hands over. pack_flac_samples lays the same samples out as
 * bytes. read_back_flac_stretch decodes the file region behind a header made in memory and
 * compares each decoded frame with those bytes, its callbacks sharing one StretchReadBack that
 * records the first difference or error.
 */
#include "core/export/flac_stretch.hpp"

#include <FLAC/stream_decoder.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/export/flac_blocks.hpp"
#include "core/export/flac_encoder.hpp"
#include "core/export/flac_frames.hpp"
#include "core/export/flac_out.hpp"
#include "core/export/verify.hpp"

namespace sondrel {

// The encoder holds this object's address as client data, so it stays on the heap while the
// FlacStretchEncoder around it may move.
struct FlacStretchEncoder::State {
    // The number the next frame gets within the whole track: starting from 100, the frames become
    // 100, 101 and so on.
    std::uint64_t next_number = 0;
    FlacStretchBytes out;
    std::uint16_t channels = 0;
    // Last, so that it goes first: deleting an unfinished encoder still hands out frames.
    FlacEncoderHandle encoder;
};

namespace {

// Called from inside push and finish whenever the encoder has a frame ready.
FLAC__StreamEncoderWriteStatus take_frame(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                          size_t bytes, uint32_t samples, uint32_t,
                                          void* client_data) {
    // The encoder's own marker and STREAMINFO (samples 0) belong to no stretch.
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    auto* state = static_cast<FlacStretchEncoder::State*>(client_data);
    FlacStretchBytes& out = state->out;
    // The size is measured as growth of the buffer, not taken from the encoder's count, because a
    // new number can change the frame's length: 127 is coded in one byte, 128 in two.
    const std::size_t before = out.bytes.size();
    renumber_flac_frame({buffer, bytes}, state->next_number++, out.bytes);
    const std::uint64_t size = out.bytes.size() - before;
    // The first frame sets the minimum outright, since the initial 0 would otherwise win for good.
    // Sizes 900, 1,200 and 700 end with minimum 700 and maximum 1,200; a stretch without frames
    // leaves both 0.
    out.min_frame_bytes = out.frames == 0 ? size : std::min(out.min_frame_bytes, size);
    out.max_frame_bytes = std::max(out.max_frame_bytes, size);
    ++out.frames;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

}  // namespace

FlacStretchEncoder::FlacStretchEncoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
FlacStretchEncoder::FlacStretchEncoder(FlacStretchEncoder&&) noexcept = default;
FlacStretchEncoder& FlacStretchEncoder::operator=(FlacStretchEncoder&&) noexcept = default;
FlacStretchEncoder::~FlacStretchEncoder() = default;

std::expected<FlacStretchEncoder, WriteFailure> FlacStretchEncoder::start(
    const FlacStretchFormat& format, std::uint64_t first_frame, std::vector<std::uint8_t> room) {
    auto state = std::make_unique<State>();
    state->next_number = first_frame;
    // Clearing drops the old bytes but keeps the capacity, which the move then passes on to the
    // output buffer.
    room.clear();
    state->out.bytes = std::move(room);
    state->channels = format.channels;
    // The digest of the whole track is taken once, in order, as the stretches reach the file; a
    // stretch's own is of no use.
    auto encoder = start_flac_encoder(format.sample_rate, format.channels, format.bits, take_frame,
                                      nullptr, state.get(), FlacEncoderDigest::Skip);
    if (!encoder) return std::unexpected(std::move(encoder).error());
    state->encoder = std::move(*encoder);
    return FlacStretchEncoder(std::move(state));
}

// Takes samples of all channels interleaved; libFLAC copies them, so the span need only last for
// the call.
std::expected<void, WriteFailure> FlacStretchEncoder::push(std::span<const std::int32_t> samples) {
    // libFLAC counts samples per channel: 8,192 values in stereo are 4,096, one full FLAC frame.
    const auto frames = static_cast<std::uint32_t>(samples.size() / m_state->channels);
    if (frames == 0) return {};
    if (!FLAC__stream_encoder_process_interleaved(m_state->encoder.get(), samples.data(), frames))
        return std::unexpected(flac_encoder_state_error(m_state->encoder.get()));
    return {};
}

// Draining the encoder sends an unfilled block through take_frame as a shorter last frame, so the
// result is complete only after that. The buffer is moved out, which makes this the last call on
// the object.
std::expected<FlacStretchBytes, WriteFailure> FlacStretchEncoder::finish() {
    if (!FLAC__stream_encoder_finish(m_state->encoder.get()))
        return std::unexpected(flac_encoder_state_error(m_state->encoder.get()));
    return std::move(m_state->out);
}

namespace {

// Appends the low `Width` bytes of each sample, lowest first, after whatever `packed` already
// holds. With a width of 2, the sample -2 is 0xFFFFFFFE as unsigned and gives FE FF.
template <std::size_t Width>
void pack(std::span<const std::int32_t> samples, std::vector<std::uint8_t>& packed) {
    const std::size_t at = packed.size();
    packed.resize(at + samples.size() * Width);
    std::uint8_t* out = packed.data() + at;
    for (std::int32_t sample : samples) {
        const auto value = static_cast<std::uint32_t>(sample);
        for (std::size_t b = 0; b < Width; ++b)
            *out++ = static_cast<std::uint8_t>(value >> (8 * b));
    }
}

}  // namespace

void pack_flac_samples(std::span<const std::int32_t> samples, std::uint16_t bits,
                       std::vector<std::uint8_t>& packed) {
    // Rounds up to whole bytes: 16 bits give 2, while 20 bits give 27 / 8 = 3, the same as 24.
    switch ((bits + 7u) / 8u) {
        case 1:
            return pack<1>(samples, packed);
        case 2:
            return pack<2>(samples, packed);
        case 3:
            return pack<3>(samples, packed);
        default:
            return pack<4>(samples, packed);
    }
}

namespace {

// Lets a unique_ptr free the decoder on every return path.
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

// The decoder reads a STREAMINFO of our making, then the stretch's region of the file.
struct StretchReadBack {
    // The 4-byte stream marker, a 4-byte block header and the 34 bytes of STREAMINFO.
    std::array<std::uint8_t, 42> head{};
    std::size_t head_at = 0;
    int fd = -1;
    // The file offset of the next read; `end` is one past the region's last byte.
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    std::uint16_t channels = 0;
    // Counted per channel from the start of the track, not of the stretch.
    std::uint64_t next_sample_number = 0;
    std::size_t width = 0;  // bytes per packed sample
    std::span<const std::uint8_t> packed;
    std::size_t compared = 0;  // packed bytes
    bool differs = false;
    // The first message is kept, as later ones are often only its consequences.
    std::optional<std::string> error;
};

// On entry `*bytes` is the room in the buffer, on return the number of bytes put there. The
// made-up header is served first, over several calls if the room is small, and file bytes follow
// only from the next call on.
FLAC__StreamDecoderReadStatus read_stretch(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                           size_t* bytes, void* client_data) {
    auto* self = static_cast<StretchReadBack*>(client_data);
    if (self->head_at < self->head.size()) {
        const std::size_t n = std::min(*bytes, self->head.size() - self->head_at);
        std::memcpy(buffer, self->head.data() + self->head_at, n);
        self->head_at += n;
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    // Clamped to the region, so the decoder never sees the frames of a following stretch: with
    // room for 8,192 bytes and 3,000 left, it asks for 3,000.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(*bytes, self->end - self->position));
    if (wanted == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    ssize_t got = 0;
    // pread takes its own offset and leaves the descriptor's file position alone, so other users
    // of the descriptor aren't disturbed. A call interrupted by a signal is simply repeated.
    do {
        got = ::pread(self->fd, buffer, wanted, static_cast<off_t>(self->position));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A file shorter than what was written into it ends the stream early.
        if (got < 0 && !self->error) {
            self->error = fmt::format("FLAC decoder: {}",
                                      std::error_code(errno, std::generic_category()).message());
        }
        *bytes = 0;
        // After an early end `position` is still short of `end`, which read_back_flac_stretch
        // reports as a difference.
        return got < 0 ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                       : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    self->position += static_cast<std::uint64_t>(got);
    *bytes = static_cast<size_t>(got);
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// A packed sample: `Width` little-endian bytes, sign-extended.
template <std::size_t Width>
inline std::int32_t unpack(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < Width; ++b) value |= std::uint32_t{bytes[b]} << (8 * b);
    // Moves the sample's sign bit up to bit 31, so that the signed shift back fills the upper bits
    // with it. For width 2, FE FF reads as 0xFFFE, becomes 0xFFFE0000 and comes back as -2; for
    // width 4 the shift is 0.
    constexpr unsigned kShift = 32 - 8 * Width;
    return static_cast<std::int32_t>(value << kShift) >> kShift;
}

// The decoder delivers one array per channel, the packed samples are interleaved. In 16-bit
// stereo, channel 1 starts at byte 2 and advances 4 bytes a sample. `wanted` must hold frames *
// channels * Width bytes; the caller checks that.
template <std::size_t Width>
bool same_samples(const FLAC__int32* const buffer[], std::uint32_t frames, std::uint16_t channels,
                  const std::uint8_t* wanted) {
    bool same = true;
    for (std::uint16_t c = 0; c < channels; ++c) {
        const FLAC__int32* got = buffer[c];
        const std::uint8_t* at = wanted + c * Width;
        const std::size_t step = std::size_t{channels} * Width;
        for (std::uint32_t i = 0; i < frames; ++i) same &= got[i] == unpack<Width>(at + i * step);
    }
    return same;
}

// Gets each decoded frame in turn. libFLAC has by then turned the coded frame number of a
// fixed-block-size stream into a sample number, so a correctly numbered frame 100 arrives as
// sample 409,600.
FLAC__StreamDecoderWriteStatus compare_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* client_data) {
    auto* self = static_cast<StretchReadBack*>(client_data);
    const std::uint32_t frames = frame->header.blocksize;
    const std::uint16_t channels = self->channels;
    // In packed bytes: a full 16-bit stereo frame takes 4,096 * 2 * 2 = 16,384.
    const std::size_t count = std::size_t{frames} * channels * self->width;
    // A frame in the wrong place, or more samples than were written, differ as much as a wrong
    // sample does.
    bool same = frame->header.channels == channels &&
                frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER &&
                frame->header.number.sample_number == self->next_sample_number &&
                self->packed.size() - self->compared >= count;
    // The samples are read only after these checks, which ensure that `buffer` has the expected
    // channels and `packed` enough bytes left.
    if (same) {
        const std::uint8_t* wanted = self->packed.data() + self->compared;
        switch (self->width) {
            case 1:
                same = same_samples<1>(buffer, frames, channels, wanted);
                break;
            case 2:
                same = same_samples<2>(buffer, frames, channels, wanted);
                break;
            case 3:
                same = same_samples<3>(buffer, frames, channels, wanted);
                break;
            default:
                same = same_samples<4>(buffer, frames, channels, wanted);
                break;
        }
    }
    if (!same) {
        self->differs = true;
        // Stops decoding at the first difference. The decoder then reports failure, which is why
        // the caller looks at `differs` before the decoder's result.
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    self->compared += count;
    self->next_sample_number += frames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC calls this for trouble such as lost sync or a checksum mismatch and may go on decoding,
// so several calls can follow one another.
void decoder_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                   void* client_data) {
    auto* self = static_cast<StretchReadBack*>(client_data);
    if (!self->error)
        self->error = fmt::format("FLAC decoder: {}", FLAC__StreamDecoderErrorStatusString[status]);
}

}  // namespace

std::optional<std::string> read_back_flac_stretch(int fd, std::uint64_t offset, std::uint64_t bytes,
                                                  const FlacStretchFormat& format,
                                                  std::uint64_t first_frame,
                                                  std::span<const std::uint8_t> packed) {
    StretchReadBack self;
    StreamInfo info;
    // With equal minimum and maximum the decoder multiplies a frame number by 4,096 to get the
    // sample number, even for a shorter last frame.
    info.min_block_size = kFlacBlockFrames;
    info.max_block_size = kFlacBlockFrames;
    // In STREAMINFO a frame size of 0 means that it isn't known.
    info.min_frame_size = 0;
    info.sample_rate = format.sample_rate;
    info.channels = format.channels;
    info.bits = format.bits;
    self.head = stream_header(info, LastBlock::Yes);
    self.fd = fd;
    self.position = offset;
    self.end = offset + bytes;
    self.channels = format.channels;
    // Frame 3 of the track, for instance, starts at sample 12,288.
    self.next_sample_number = first_frame * kFlacBlockFrames;
    // Must round as pack_flac_samples does, or the comparison would step through `packed` at the
    // wrong width.
    self.width = (format.bits + 7u) / 8u;
    self.packed = packed;

    // Declared after `self`, so the decoder is gone before the object its callbacks point to.
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) return "FLAC decoder: out of memory";
    // Without seek, tell, length and end-of-file callbacks the decoder only reads forward, as
    // read_stretch expects.
    FLAC__StreamDecoderInitStatus init =
        FLAC__stream_decoder_init_stream(decoder.get(), read_stretch, nullptr, nullptr, nullptr,
                                         nullptr, compare_frame, nullptr, decoder_error, &self);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return fmt::format("FLAC decoder: {}", FLAC__StreamDecoderInitStatusString[init]);
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    // The decoder's complaint says more than the difference it causes.
    if (self.error) return self.error;
    if (self.differs) return std::string(kAudioDiffers);
    // Neither a callback error nor a difference explains the failure here, so the decoder's state
    // has to.
    if (!decoded) {
        return fmt::format(
            "FLAC decoder: {}",
            FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder.get())]);
    }
    // Every sample written must have come back, and nothing else.
    if (self.compared != packed.size() || self.position != self.end)
        return std::string(kAudioDiffers);
    return std::nullopt;
}

}  // namespace sondrel
