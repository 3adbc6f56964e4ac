#pragma once
// FLAC frame headers as the encoder writes them, and giving an encoded frame another frame number:
// a track encoded in stretches has each stretch's frames numbered from 0 by its own encoder.

#include <cstdint>
#include <span>
#include <vector>

namespace sondrel {

// The checksums of a frame: CRC-8 (polynomial 0x07) over its header, CRC-16 (0x8005) over all of
// it but the CRC-16 itself; both start from 0.
std::uint8_t flac_crc8(std::span<const std::uint8_t> bytes);
std::uint16_t flac_crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// Appends `frame`, one whole frame of a fixed-block-size stream, to `out` with its coded frame
// number replaced by `number` (whose length may differ) and both checksums made right again.
void renumber_flac_frame(std::span<const std::uint8_t> frame, std::uint64_t number,
                         std::vector<std::uint8_t>& out);

}  // namespace sondrel
