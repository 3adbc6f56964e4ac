#include "core/export/wav_out.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include "core/export/byte_order.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

static_assert(std::endian::native == std::endian::little, "float samples are copied as stored");

constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::unexpected<WriteFailure> failed(std::error_code error) {
    return std::unexpected(WriteFailure::system(error));
}

std::uint64_t riff_size(std::uint64_t header_bytes, std::uint64_t data_bytes,
                        std::uint64_t tag_bytes) {
    return header_bytes + data_bytes + (data_bytes & 1) + tag_bytes - 8;
}

template <std::size_t Width>
void pack_ints(const std::vector<std::int32_t>& samples, std::vector<std::uint8_t>& out) {
    out.resize(samples.size() * Width);
    std::uint8_t* p = out.data();
    for (std::int32_t s : samples) {
        auto u = static_cast<std::uint32_t>(s);
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(u >> 8);
        if constexpr (Width == 3) p[2] = static_cast<std::uint8_t>(u >> 16);
        p += Width;
    }
}

}  // namespace

std::uint64_t wav_header_bytes(std::uint16_t bits, bool is_float) {
    if (is_float) return 58;
    return bits == 16 ? 44 : 68;
}

bool wav_fits(std::uint64_t frames, std::uint16_t channels, std::uint16_t bits, bool is_float,
              std::uint64_t tag_bytes) {
    const std::uint64_t frame_bytes = std::uint64_t{channels} * (bits / 8u);
    if (frame_bytes != 0 && frames > std::numeric_limits<std::uint32_t>::max() / frame_bytes + 1)
        return false;
    return riff_size(wav_header_bytes(bits, is_float), frames * frame_bytes, tag_bytes) <=
           std::numeric_limits<std::uint32_t>::max();
}

std::expected<WavTrackWriter, WriteFailure> start_wav(OutputFile file, std::uint16_t channels,
                                                      std::uint32_t sample_rate, std::uint16_t bits,
                                                      bool is_float) {
    WavTrackWriter writer(std::move(file));
    writer.m_bits = bits;
    writer.m_float = is_float;
    writer.m_channels = channels;
    const std::uint16_t block_align = static_cast<std::uint16_t>(channels * (bits / 8));
    const std::uint16_t format_tag = is_float ? 3 : (bits == 16 ? 1 : 0xFFFE);

    bytes::Buffer header;
    bytes::put_text(header, "RIFF");
    bytes::put_le32(header, 0);
    bytes::put_text(header, "WAVE");
    bytes::put_text(header, "fmt ");
    bytes::put_le32(header, format_tag == 0xFFFE ? 40 : (is_float ? 18 : 16));
    bytes::put_le16(header, format_tag);
    bytes::put_le16(header, channels);
    bytes::put_le32(header, sample_rate);
    bytes::put_le32(header, static_cast<std::uint32_t>(std::uint64_t{sample_rate} * block_align));
    bytes::put_le16(header, block_align);
    bytes::put_le16(header, bits);
    if (format_tag == 0xFFFE) {
        bytes::put_le16(header, 22);
        bytes::put_le16(header, bits);                   // valid bits
        bytes::put_le32(header, channels == 1 ? 4 : 3);  // front centre, or front left and right
        header.insert(header.end(), std::begin(kPcmSubFormat), std::end(kPcmSubFormat));
    } else if (is_float) {
        bytes::put_le16(header, 0);
        bytes::put_text(header, "fact");
        bytes::put_le32(header, 4);
        writer.m_has_fact = true;
        writer.m_fact_pos = header.size();
        bytes::put_le32(header, 0);
    }
    bytes::put_text(header, "data");
    writer.m_data_size_pos = header.size();
    bytes::put_le32(header, 0);
    SONDREL_ASSERT(header.size() == wav_header_bytes(bits, is_float),
                   "the WAV header has its fixed length");

    if (auto written = writer.m_out.write(header); !written) return failed(written.error());
    return writer;
}

std::expected<void, WriteFailure> push_wav_block(WavTrackWriter& writer, const SampleBlock& block) {
    std::vector<std::uint8_t>& packed = writer.m_packed;
    if (const auto* floats = block.floats(); floats && writer.m_bits == 32 && writer.m_float) {
        packed.resize(floats->size() * 4);
        // Little-endian host: the stored floats are already the file's bytes.
        std::memcpy(packed.data(), floats->data(), packed.size());
    } else if (const auto* ints = block.ints(); ints && !writer.m_float && writer.m_bits == 16) {
        pack_ints<2>(*ints, packed);
    } else if (ints && !writer.m_float && writer.m_bits == 24) {
        pack_ints<3>(*ints, packed);
    } else if (block.is_end()) {
        return {};
    } else {
        internal_assertion("output spec and samples always agree");
    }
    if (auto written = writer.m_out.write(packed); !written) return failed(written.error());
    writer.m_data_bytes += packed.size();
    writer.m_data_digest.add(packed);
    return {};
}

std::expected<void, WriteFailure> write_wav(
    WavTrackWriter writer, const std::vector<std::vector<std::uint8_t>>& tag_chunks) {
    OutputFile& out = writer.m_out;
    const std::uint64_t data_bytes = writer.m_data_bytes;
    if (data_bytes & 1) {
        const std::uint8_t pad = 0;
        if (auto written = out.write({&pad, 1}); !written) return failed(written.error());
    }
    std::uint64_t tag_bytes = 0;
    for (const auto& chunk : tag_chunks) tag_bytes += chunk.size();
    const std::uint64_t size = riff_size(writer.m_data_size_pos + 4, data_bytes, tag_bytes);
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(WriteFailure::own(std::string(kWavTooLong)));
    }
    for (const auto& chunk : tag_chunks) {
        if (auto written = out.write(chunk); !written) return failed(written.error());
    }
    if (auto flushed = out.flush(); !flushed) return failed(flushed.error());

    auto patch = [&](std::uint64_t offset, std::uint32_t value) {
        bytes::Buffer field;
        bytes::put_le32(field, value);
        return out.write_at(offset, field);
    };
    if (auto patched = patch(4, static_cast<std::uint32_t>(size)); !patched)
        return failed(patched.error());
    if (writer.m_has_fact) {
        const std::uint64_t frame_bytes = std::uint64_t{writer.m_channels} * (writer.m_bits / 8u);
        auto frames = static_cast<std::uint32_t>(data_bytes / frame_bytes);
        if (auto patched = patch(writer.m_fact_pos, frames); !patched)
            return failed(patched.error());
    }
    if (auto patched = patch(writer.m_data_size_pos, static_cast<std::uint32_t>(data_bytes));
        !patched) {
        return failed(patched.error());
    }
    if (auto closed = out.sync_and_close(); !closed) return failed(closed.error());
    return {};
}

}  // namespace sondrel
