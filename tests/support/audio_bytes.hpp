#pragma once
// Byte-built WAV, AIFF and AIFC files for reader tests: chunks with their pad bytes, format chunks
// with every field settable, and sample data in any slot width and byte order.

#include <cstdint>
#include <span>
#include <string_view>

#include "support/bytes.hpp"

namespace sondrel::test {

// A RIFF chunk: identifier, little-endian size, body, pad byte when the size is odd.
Bytes riff_chunk(std::string_view id, const Bytes& body);
// An IFF chunk: identifier, big-endian size, body, pad byte when the size is odd.
Bytes iff_chunk(std::string_view id, const Bytes& body);
// "RIFF", size, `form` ("WAVE"), then the chunks.
Bytes riff_file(const Bytes& chunks, std::string_view form = "WAVE");
// "FORM", size, `form` ("AIFF" or "AIFC"), then the chunks.
Bytes form_file(std::string_view form, const Bytes& chunks);

struct WavFmtFields {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 44100;
    std::uint16_t container_bits = 16;
    int block_align = -1;  // -1: channels × container bytes
    // Extensible only:
    std::uint16_t valid_bits = 0;
    std::uint16_t sub_format = 1;
};
// The 16-byte body of a plain "fmt " chunk.
Bytes fmt_body(const WavFmtFields& fields);
// The 40-byte body of an extensible (0xFFFE) "fmt " chunk; `fields.tag` is ignored.
Bytes fmt_extensible_body(const WavFmtFields& fields);

// A whole WAV file as writers lay it out: the "fmt " chunk from `fields` (tag 0xFFFE: the
// extensible form; tag 3: with an empty extension and a "fact" chunk holding the frame count),
// "data" holding `samples`, then the `trailing` chunks as they are.
Bytes wav_file(const WavFmtFields& fields, const Bytes& samples, const Bytes& trailing = {});
// A plain 16-bit WAV file of `channels` interleaved channels at `sample_rate`, its samples given
// at full scale 1 and rounded to 16 bits.
Bytes pcm16_wav(std::uint16_t channels, std::uint32_t sample_rate, std::span<const double> samples);

// An 80-bit IEEE 754 extended number as AIFF stores sample rates.
Bytes extended(double value);
// The 18-byte COMM body; `compression` (4 bytes) is appended when not empty (AIFC).
Bytes comm_body(std::int16_t channels, std::uint32_t frames, std::int16_t bits, double sample_rate,
                std::string_view compression = {});
// An SSND body: offset, block size 0, `offset` zero bytes, then `samples`.
Bytes ssnd_body(const Bytes& samples, std::uint32_t offset = 0);

enum class Order { Little, Big };
// Integer samples right-aligned to `bits`, stored left-aligned in `slot_bytes`-byte slots.
Bytes int_samples(std::span<const std::int32_t> samples, unsigned bits, unsigned slot_bytes,
                  Order order);
// Little-endian 32-bit floats, bit for bit.
Bytes float_samples(std::span<const float> samples);

}  // namespace sondrel::test
