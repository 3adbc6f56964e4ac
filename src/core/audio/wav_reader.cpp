/*
 * Walks a WAVE file's chunks in order until the sample data, then hands the input over to a sample
 * stream. The format chunk is parsed into a small record as it passes, and its fields are checked
 * in two stages: those that make sense alone at once, and those that concern the layout of frames
 * when the data chunk is reached. The format must therefore come before the data; other chunks are
 * skipped. A failure ends the walk with an error that carries the path.
 */
#include "core/audio/wav_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/audio/byte_fields.hpp"

namespace sondrel {
namespace {

constexpr std::uint32_t kMaxFormatBodyBytes = 1024;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct WavFmt {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t container_bits = 0;
    std::uint16_t bits = 0;
    bool is_float = false;
};

std::string slots_message(unsigned bits, unsigned container_bits) {
    return fmt::format("{}-bit samples in {}-bit slots aren't supported", bits, container_bits);
}

// Here size is the length the chunk declares, while body holds at most kMaxFormatBodyBytes of it.
// As that cap is above 40, checking size against 16 and 40 also proves that the fields read below
// lie inside body.
std::expected<WavFmt, AudioError> parse_fmt(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> body,
                                            std::uint32_t size) {
    if (size < 16) return std::unexpected(AudioError::damaged(path, "fmt chunk is too short"));
    WavFmt fmt_chunk;
    std::uint16_t tag = bytes::le16(body, 0);
    fmt_chunk.channels = bytes::le16(body, 2);
    fmt_chunk.sample_rate = bytes::le32(body, 4);
    fmt_chunk.block_align = bytes::le16(body, 12);
    fmt_chunk.container_bits = bytes::le16(body, 14);
    fmt_chunk.bits = fmt_chunk.container_bits;
    if (tag == kFormatExtensible) {
        if (size < 40) {
            return std::unexpected(AudioError::damaged(path, "extensible fmt chunk is too short"));
        }
        // Valid bits may be fewer than the slot's: 24 in a 32-bit slot gives bits 24 and
        // container_bits 32. Zero leaves the slot's width in place.
        if (std::uint16_t valid_bits = bytes::le16(body, 18); valid_bits != 0) {
            fmt_chunk.bits = valid_bits;
        }
        // The extensible tag only says that the real one follows: it is the first two bytes of the
        // subformat GUID, and the test below must see that one.
        tag = bytes::le16(body, 24);
    }
    if (tag != kFormatPcm && tag != kFormatFloat) {
        return std::unexpected(AudioError::unsupported(
            path, fmt::format("compressed WAV (format 0x{:04X}) isn't supported", tag)));
    }
    fmt_chunk.is_float = tag == kFormatFloat;
    // Slots must be whole bytes and hold the valid bits: 24 in 32 passes, 20 in 20 does not. Which
    // slot widths can be read is decided at the data chunk.
    if (fmt_chunk.container_bits % 8 != 0 || fmt_chunk.bits > fmt_chunk.container_bits) {
        return std::unexpected(
            AudioError::unsupported(path, slots_message(fmt_chunk.bits, fmt_chunk.container_bits)));
    }
    return fmt_chunk;
}

}  // namespace

std::expected<std::unique_ptr<WavReader>, AudioError> WavReader::open(std::filesystem::path path,
                                                                      FileInput input) {
    std::optional<WavFmt> fmt_chunk;
    std::array<std::uint8_t, 8> header{};
    std::vector<std::uint8_t> body;
    for (;;) {
        if (auto ok = input.read_exact(header); !ok) {
            if (ok.error().is_end_of_file()) {
                return std::unexpected(AudioError::damaged(path, "missing audio data"));
            }
            return std::unexpected(input_failure(path, ok.error()));
        }
        const std::string_view id = bytes::tag(header, 0);
        const std::uint32_t size = bytes::le32(header, 4);
        // RIFF chunks are padded to an even length, so a chunk of 5 bytes takes up 6. The 64-bit
        // sum keeps the largest odd size from wrapping to 0.
        const std::uint64_t padded_size = std::uint64_t{size} + size % 2;

        if (id == "fmt ") {
            // A declared size can be up to 4 GiB, so only the start is held in memory. The skip
            // below covers the rest and the padding: for a size of 17, one byte.
            const std::uint32_t body_bytes = std::min(size, kMaxFormatBodyBytes);
            body.assign(body_bytes, 0);
            if (auto ok = input.read_exact(body); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
            auto parsed = parse_fmt(path, body, size);
            if (!parsed) return std::unexpected(std::move(parsed).error());
            // If several format chunks precede the data, the last one counts.
            fmt_chunk = *parsed;
            if (auto ok = input.skip(padded_size - body_bytes); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
        } else if (id == "data") {
            const std::uint64_t data_start = input.position();
            if (!fmt_chunk) return std::unexpected(AudioError::damaged(path, "missing fmt chunk"));
            // The division drops an incomplete last frame: 1003 bytes in blocks of 4 make 250
            // frames. The lower bound of 1 avoids dividing by a zero block size.
            const AudioFormat format{
                .frames = size / std::max<std::uint32_t>(fmt_chunk->block_align, 1),
                .sample_rate = fmt_chunk->sample_rate,
                .channels = fmt_chunk->channels,
                .bits = fmt_chunk->bits,
                .container = Container::Wav,
                .is_float = fmt_chunk->is_float,
            };
            if (auto ok = check_format(path, format); !ok) return std::unexpected(ok.error());
            const unsigned container_bits = fmt_chunk->container_bits;
            if (container_bits != 16 && container_bits != 24 && container_bits != 32) {
                return std::unexpected(
                    AudioError::unsupported(path, slots_message(format.bits, container_bits)));
            }
            const unsigned slot_bytes = container_bits / 8;
            // A frame must be exactly its channels' slots with nothing between: two channels of 24
            // bits in 3-byte slots need a block size of 6.
            if (std::uint32_t{format.channels} * slot_bytes != fmt_chunk->block_align) {
                return std::unexpected(
                    AudioError::damaged(path, "fmt chunk has an inconsistent block size"));
            }
            // The path and the input are moved away here, so each check that reports an error with
            // the path has to come before.
            SampleStream stream(std::move(path), std::move(input), format, data_start,
                                SampleLayout{slot_bytes, ByteOrder::Little});
            return std::unique_ptr<WavReader>(new WavReader(std::move(stream), slot_bytes));
        } else {
            if (auto ok = input.skip(padded_size); !ok) {
                return std::unexpected(input_failure(path, ok.error()));
            }
        }
    }
}

}  // namespace sondrel
