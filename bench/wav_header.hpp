#pragma once
// The 44-byte header of a canonical PCM WAV file, for benchmarks that write their own recordings.

#include <cstdint>
#include <string>

namespace sondrel::bench {

inline std::string pcm_wav_header(std::uint16_t channels, std::uint32_t sample_rate,
                                  std::uint16_t bits, std::uint64_t frames) {
    const std::uint32_t block_align = channels * (bits / 8u);
    const std::uint64_t data_bytes = frames * block_align;
    std::string head;
    auto put_le = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) head.push_back(static_cast<char>(value >> (8 * i)));
    };
    head += "RIFF";
    put_le(36 + data_bytes, 4);
    head += "WAVEfmt ";
    put_le(16, 4);
    put_le(1, 2);
    put_le(channels, 2);
    put_le(sample_rate, 4);
    put_le(std::uint64_t{sample_rate} * block_align, 4);
    put_le(block_align, 2);
    put_le(bits, 2);
    head += "data";
    put_le(data_bytes, 4);
    return head;
}

}  // namespace sondrel::bench
