#include "core/export/flac_frames.hpp"

#include <array>
#include <bit>

namespace sondrel {
namespace {

constexpr std::array<std::uint8_t, 256> crc8_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1;
        table[i] = static_cast<std::uint8_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kCrc8 = crc8_table();
constexpr auto kCrc16 = crc16_table();

// FLAC's UTF-8-like coding of a frame number (at most 31 bits in a fixed-block-size stream).
void append_coded_number(std::uint64_t number, std::vector<std::uint8_t>& out) {
    if (number < 0x80) {
        out.push_back(static_cast<std::uint8_t>(number));
        return;
    }
    unsigned continuation = 1;
    while (continuation < 6 && number >= (std::uint64_t{1} << (6 * continuation + 6 - continuation)))
        ++continuation;
    const auto lead_mask = static_cast<std::uint8_t>(0xFF00 >> (continuation + 1));
    out.push_back(static_cast<std::uint8_t>(lead_mask | (number >> (6 * continuation))));
    for (unsigned k = continuation; k-- > 0;)
        out.push_back(static_cast<std::uint8_t>(0x80 | ((number >> (6 * k)) & 0x3F)));
}

}  // namespace

std::uint8_t flac_crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t b : bytes) crc = kCrc8[crc ^ b];
    return crc;
}

std::uint16_t flac_crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ b]);
    return crc;
}

std::expected<void, std::string> append_renumbered_frame(std::span<const std::uint8_t> frame,
                                                         std::uint64_t number,
                                                         std::vector<std::uint8_t>& out) {
    constexpr std::string_view kNotAFrame = "not a fixed-block-size FLAC frame";
    if (frame.size() < 8 || frame[0] != 0xFF || frame[1] != 0xF8)
        return std::unexpected(std::string(kNotAFrame));
    // The coded number's length is told by the leading ones of its first byte.
    const std::uint8_t lead = frame[4];
    std::size_t coded = 1;
    if (lead >= 0x80) {
        coded = static_cast<std::size_t>(std::countl_one(lead));
        if (coded < 2 || coded > 7) return std::unexpected(std::string(kNotAFrame));
    }
    std::size_t extra = 0;
    const unsigned block_code = frame[2] >> 4;
    const unsigned rate_code = frame[2] & 0x0F;
    if (block_code == 6) extra += 1;
    if (block_code == 7) extra += 2;
    if (rate_code == 12) extra += 1;
    if (rate_code == 13 || rate_code == 14) extra += 2;
    const std::size_t header = 4 + coded + extra;  // without the CRC-8
    if (frame.size() < header + 3) return std::unexpected(std::string(kNotAFrame));

    const std::size_t start = out.size();
    out.insert(out.end(), frame.begin(), frame.begin() + 4);
    append_coded_number(number, out);
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(4 + coded),
               frame.begin() + static_cast<std::ptrdiff_t>(header));
    out.push_back(flac_crc8(std::span(out).subspan(start)));
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(header + 1), frame.end() - 2);
    const std::uint16_t crc = flac_crc16(std::span(out).subspan(start));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return {};
}

}  // namespace sondrel
