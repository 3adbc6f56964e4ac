/*
 * Assembles WAV and AIFF-style files in memory from small parts. Body builders produce the
 * contents of one chunk, riff_chunk and iff_chunk add the id, size and padding, and riff_file and
 * form_file wrap the finished chunks. RIFF sizes are little-endian and FORM sizes big-endian, so
 * the two families must not be mixed.
 */
#include "support/audio_bytes.hpp"

#include <bit>
#include <cmath>
#include <vector>

namespace sondrel::test {

Bytes riff_chunk(std::string_view id, const Bytes& body) {
    Bytes b;
    b.text(id).le32(static_cast<std::uint32_t>(body.size())).append(body);
    // Chunks start on even offsets. The pad byte is added after the size was taken, so a 3-byte
    // body is stored with size 3 but takes up 4 bytes.
    if (body.size() % 2) b.u8(0);
    return b;
}

Bytes iff_chunk(std::string_view id, const Bytes& body) {
    Bytes b;
    b.text(id).be32(static_cast<std::uint32_t>(body.size())).append(body);
    if (body.size() % 2) b.u8(0);
    return b;
}

Bytes riff_file(const Bytes& chunks, std::string_view form) {
    Bytes b;
    // The size covers the four-byte form type as well as the chunks, but not the id and size
    // before it.
    b.text("RIFF").le32(static_cast<std::uint32_t>(chunks.size() + 4)).text(form).append(chunks);
    return b;
}

Bytes form_file(std::string_view form, const Bytes& chunks) {
    Bytes b;
    b.text("FORM").be32(static_cast<std::uint32_t>(chunks.size() + 4)).text(form).append(chunks);
    return b;
}

namespace {
std::uint16_t block_align_of(const WavFmtFields& fields) {
    // A negative value means the alignment is derived, for example 2 * (24 / 8) = 6. Zero or more
    // is written as given, even if it contradicts the other fields, and carries into the byte
    // rate.
    if (fields.block_align >= 0) return static_cast<std::uint16_t>(fields.block_align);
    return static_cast<std::uint16_t>(fields.channels * (fields.container_bits / 8));
}

Bytes fmt_common(std::uint16_t tag, const WavFmtFields& fields) {
    Bytes b;
    std::uint16_t align = block_align_of(fields);
    b.le16(tag).le16(fields.channels).le32(fields.sample_rate).le32(fields.sample_rate * align);
    b.le16(align).le16(fields.container_bits);
    return b;
}
}  // namespace

Bytes fmt_body(const WavFmtFields& fields) {
    return fmt_common(fields.tag, fields);
}

Bytes fmt_extensible_body(const WavFmtFields& fields) {
    Bytes b = fmt_common(0xFFFE, fields);
    // The 22 bytes announced here are the valid bits (2), the speaker mask (4) and the GUID (16).
    // The GUID's suffix contains zero bytes, so its string_view needs the explicit length 14 to
    // avoid ending at the first one.
    b.le16(22).le16(fields.valid_bits).le32(fields.channels == 1 ? 0x4 : 0x3);
    // The sub-format GUID: its first two bytes name the format, the rest is the fixed suffix.
    b.le16(fields.sub_format)
        .text(std::string_view("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
    return b;
}

Bytes wav_file(const WavFmtFields& fields, const Bytes& samples, const Bytes& trailing) {
    Bytes chunks;
    if (fields.tag == 0xFFFE) {
        chunks.append(riff_chunk("fmt ", fmt_extensible_body(fields)));
    } else if (fields.tag == 3) {
        chunks.append(riff_chunk("fmt ", fmt_body(fields).le16(0)));
        // Float files carry a frame count in a fact chunk. The alignment is the divisor, so it
        // must not be zero for tag 3.
        const auto frames = static_cast<std::uint32_t>(samples.size() / block_align_of(fields));
        chunks.append(riff_chunk("fact", Bytes{}.le32(frames)));
    } else {
        chunks.append(riff_chunk("fmt ", fmt_body(fields)));
    }
    chunks.append(riff_chunk("data", samples)).append(trailing);
    return riff_file(chunks);
}

Bytes pcm16_wav(std::uint16_t channels, std::uint32_t sample_rate,
                std::span<const double> samples) {
    std::vector<std::int32_t> rounded;
    rounded.reserve(samples.size());
    for (const double sample : samples) {
        // Scaling by 32767 maps 1.0 to 32767 and -1.0 to -32767. Nothing is clamped, so samples
        // must stay within that range or they wrap when cut to 16 bits.
        rounded.push_back(static_cast<std::int32_t>(std::lround(sample * 32767.0)));
    }
    return wav_file({.channels = channels, .sample_rate = sample_rate},
                    int_samples(rounded, 16, 2, Order::Little));
}

Bytes extended(double value) {
    Bytes b;
    if (value == 0) return b.zeros(10);
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent);  // value = fraction × 2^exponent
    // frexp gives a fraction from 0.5 up to 1, so scaling by 2^64 always sets the top bit, which
    // this 80-bit format stores explicitly. For 44100 the exponent is 16, the biased exponent 16 +
    // 16382 = 0x400E, and the mantissa begins with 0xAC44.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    auto biased = static_cast<std::uint16_t>(exponent + 16382);
    if (value < 0) biased = static_cast<std::uint16_t>(biased | 0x8000);
    return b.be16(biased).be64(mantissa);
}

Bytes comm_body(std::int16_t channels, std::uint32_t frames, std::int16_t bits, double sample_rate,
                std::string_view compression) {
    Bytes b;
    b.be16(static_cast<std::uint16_t>(channels))
        .be32(frames)
        .be16(static_cast<std::uint16_t>(bits));
    b.append(extended(sample_rate));
    if (!compression.empty()) b.text(compression);
    return b;
}

Bytes ssnd_body(const Bytes& samples, std::uint32_t offset) {
    Bytes b;
    // The offset is both recorded and honoured: that many zero bytes come before the first sample.
    b.be32(offset).be32(0).zeros(offset).append(samples);
    return b;
}

Bytes int_samples(std::span<const std::int32_t> samples, unsigned bits, unsigned slot_bytes,
                  Order order) {
    Bytes b;
    // Samples sit at the top of their slot with zero bits below. A 12-bit 1 in two bytes becomes
    // 0x0010, stored as 10 00 in little-endian order and 00 10 in big-endian. The word has 32
    // bits, so a slot can be at most four bytes.
    const unsigned pad_bits = slot_bytes * 8 - bits;
    for (std::int32_t v : samples) {
        auto word = static_cast<std::uint32_t>(v) << pad_bits;
        for (unsigned k = 0; k < slot_bytes; ++k) {
            unsigned significance = order == Order::Little ? k : slot_bytes - 1 - k;
            b.u8(static_cast<std::uint8_t>(word >> (8 * significance)));
        }
    }
    return b;
}

Bytes float_samples(std::span<const float> samples) {
    Bytes b;
    for (float v : samples) b.le32(std::bit_cast<std::uint32_t>(v));
    return b;
}

}  // namespace sondrel::test
