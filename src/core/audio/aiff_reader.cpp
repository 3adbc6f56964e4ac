/*
 * Opens an AIFF or AIFC recording by walking its chunks to the end of the file, noting the format
 * from COMM and the sound's place from SSND. The two may come in either order, so nothing is
 * combined until the walk is over. Then the format is checked, the frame count is limited to the
 * bytes present in the sound chunk, and the input is moved back to the first sample before the
 * stream takes it over.
 */
#include "core/audio/aiff_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/audio/byte_fields.hpp"
#include "core/util/numeric.hpp"
#include "core/util/text.hpp"

namespace sondrel {
namespace {

// Bounds the memory a COMM chunk can claim through its size field; the rest of a longer one is
// skipped.
constexpr std::uint32_t kMaxCommBodyBytes = 1024;
constexpr double kMaxSampleRate = 10'000'000.0;

struct AiffComm {
    std::uint16_t channels = 0;
    std::uint32_t frames = 0;
    std::uint16_t bits = 0;
    std::uint32_t sample_rate = 0;
    ByteOrder order = ByteOrder::Big;
};

// The 80-bit extended float of the COMM chunk; the sign bit is ignored and the explicit integer bit
// is simply part of the mantissa.
double extended_rate(std::span<const std::uint8_t> body) {
    const int exponent = bytes::be16(body, 8) & 0x7FFF;
    const std::uint64_t mantissa = bytes::be64(body, 10);
    // The exponent's bias is 16383 and the mantissa has 63 bits below its integer bit, together
    // 16446. For 44100 Hz the exponent is 16398 and the mantissa 44100 * 2^48, so scaling by 2^-48
    // gives 44100.
    return std::ldexp(static_cast<double>(mantissa), exponent - 16446);
}

std::expected<AiffComm, AudioError> parse_comm(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> body,
                                               std::uint32_t size, AiffForm form) {
    // The fixed fields take 2 + 4 + 2 + 10 bytes. Every read below relies on this check, as the
    // body holds at least that many bytes once it passes.
    if (size < 18) return std::unexpected(AudioError::damaged(path, "COMM chunk is too short"));
    const auto channels = static_cast<std::int16_t>(bytes::be16(body, 0));
    const std::uint32_t frames = bytes::be32(body, 2);
    const auto sample_size = static_cast<std::int16_t>(bytes::be16(body, 6));
    const double rate = extended_rate(body);
    // Written so that a rate that is not a number fails too.
    if (channels <= 0 || sample_size <= 0 || !(rate >= 1.0 && rate <= kMaxSampleRate)) {
        return std::unexpected(AudioError::damaged(path, "COMM chunk has invalid values"));
    }
    if (rate != std::trunc(rate)) {
        return std::unexpected(AudioError::unsupported(
            path, fmt::format("non-integer sample rate {} Hz", float_text(rate))));
    }
    ByteOrder order = ByteOrder::Big;
    if (form == AiffForm::Aifc) {
        // The four-byte compression type follows the 18 fixed bytes, and only in AIFC; plain AIFF
        // stays big-endian.
        if (size < 22) {
            return std::unexpected(
                AudioError::damaged(path, "AIFC COMM chunk lacks a compression type"));
        }
        const std::string_view compression = bytes::tag(body, 18);
        if (compression == "sowt") {
            order = ByteOrder::Little;
        } else if (compression != "NONE" && compression != "twos") {
            return std::unexpected(AudioError::unsupported(
                path,
                fmt::format("compressed AIFC ({}) isn't supported", lossy_utf8(compression))));
        }
    }
    return AiffComm{
        .channels = static_cast<std::uint16_t>(channels),
        .frames = frames,
        .bits = static_cast<std::uint16_t>(sample_size),
        .sample_rate = saturate_cast<std::uint32_t>(rate),
        .order = order,
    };
}

}  // namespace

std::expected<std::unique_ptr<AiffReader>, AudioError> AiffReader::open(std::filesystem::path path,
                                                                        FileInput input,
                                                                        AiffForm form) {
    std::optional<AiffComm> comm;
    // Where the sound starts and how many bytes of it the SSND chunk says it holds.
    std::optional<std::uint64_t> data_start;
    std::uint64_t sound_bytes = 0;
    std::array<std::uint8_t, 8> header{};
    std::vector<std::uint8_t> body;
    for (;;) {
        // The end of the file where a header would start is how the walk ends; any other failure
        // is returned.
        if (auto ok = input.read_exact(header); !ok) {
            if (!ok.error().is_end_of_file()) {
                return std::unexpected(input_failure(path, ok.error()));
            }
            break;
        }
        const std::string_view id = bytes::tag(header, 0);
        const std::uint32_t size = bytes::be32(header, 4);
        // Chunks are padded to an even length that the size field leaves out: 5 bytes occupy 6.
        // The sum is 64-bit so that the largest odd size does not wrap to 0.
        const std::uint64_t padded_size = std::uint64_t{size} + size % 2;

        if (id == "COMM") {
            const std::uint32_t body_bytes = std::min(size, kMaxCommBodyBytes);
            body.assign(body_bytes, 0);
            if (auto ok = input.read_exact(body); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
            // The chunk's own size is passed beside the body, which may have been cut to the
            // limit.
            auto parsed = parse_comm(path, body, size, form);
            if (!parsed) return std::unexpected(std::move(parsed).error());
            // A later COMM chunk replaces an earlier one.
            comm = *parsed;
            if (auto ok = input.skip(padded_size - body_bytes); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
        } else if (id == "SSND" && size >= 8) {
            std::array<std::uint8_t, 8> fields{};
            if (auto ok = input.read_exact(fields); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
            const std::uint32_t offset = bytes::be32(fields, 0);
            // The offset counts from behind the two fields just read, so the position must be
            // taken before the skip.
            data_start = input.position() + offset;
            // A size of 1008 with offset 200 leaves 800 bytes of sound. An offset beyond the chunk
            // is limited to its length and leaves 0 instead of wrapping.
            sound_bytes = std::uint64_t{size} - 8 - std::min<std::uint64_t>(offset, size - 8);
            if (auto ok = input.skip(padded_size - 8); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
        } else {
            // Also an "SSND" too short to hold its offset and block size: it holds no sound.
            if (auto ok = input.skip(padded_size); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
        }
    }

    if (!comm) return std::unexpected(AudioError::damaged(path, "missing COMM chunk"));
    if (!data_start) return std::unexpected(AudioError::damaged(path, "missing sound data"));
    AudioFormat format{
        .frames = comm->frames,
        .sample_rate = comm->sample_rate,
        .channels = comm->channels,
        .bits = comm->bits,
        .container = Container::Aiff,
        .is_float = false,
    };
    // Must come before the division below: a passed check means 1 or 2 channels and whole-byte
    // samples, so a frame is never 0 bytes.
    if (auto ok = check_format(path, format); !ok) return std::unexpected(ok.error());
    // A frame count beyond the sound chunk would read whatever follows it (a tag, say) as audio.
    const std::uint64_t frame_bytes = std::uint64_t{format.channels} * (format.bits / 8);
    // With 1000 sound bytes and 4-byte frames, a COMM chunk claiming 300 frames is cut to 250.
    format.frames = std::min(format.frames, sound_bytes / frame_bytes);
    // The walk has left the input at the end of the file.
    if (auto ok = input.seek(*data_start); !ok) {
        return std::unexpected(input_failure(path, ok.error()));
    }
    const bool little_endian = comm->order == ByteOrder::Little;
    SampleStream stream(std::move(path), std::move(input), format, *data_start,
                        SampleLayout{static_cast<unsigned>(format.bits / 8), comm->order});
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<AiffReader>(new AiffReader(std::move(stream), little_endian));
}

}  // namespace sondrel
