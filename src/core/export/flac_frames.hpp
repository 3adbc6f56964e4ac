#pragma once
// FLAC frame headers of fixed-block-size streams: a frame encoded alone starts its numbering at 0,
// so frames encoded in pieces get their place in the stream written into their headers again,
// with both checksums, before they join the file.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace sondrel {

// CRC-8 (polynomial 0x07) and CRC-16 (polynomial 0x8005) as FLAC frames use them.
std::uint8_t flac_crc8(std::span<const std::uint8_t> bytes);
std::uint16_t flac_crc16(std::span<const std::uint8_t> bytes);

// Appends `frame` (one whole frame of a fixed-block-size stream) to `out` with `number` as its
// frame number, the header's CRC-8 and the frame's CRC-16 made anew. An error text when the bytes
// are not such a frame.
std::expected<void, std::string> append_renumbered_frame(std::span<const std::uint8_t> frame,
                                                         std::uint64_t number,
                                                         std::vector<std::uint8_t>& out);

}  // namespace sondrel
