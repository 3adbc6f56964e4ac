/*
 * Gives an encoded FLAC frame a new frame number without encoding it again. renumber_flac_frame
 * measures the old header, writes a new one with the number recoded and a fresh CRC-8, then
 * appends the unchanged body and a CRC-16 derived from the old one. The checksums use tables built
 * at compile time, while shift_crc16 and multiply_mod supply the arithmetic that spares reading
 * the body.
 */
#include "core/export/flac_frames.hpp"

#include <array>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Includes the x^16 term, so the XOR also clears the bit just shifted out of the 16.
constexpr std::uint32_t kCrc16Polynomial = 0x18005;

constexpr std::array<std::uint8_t, 256> crc8_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        // Only bit 7 is tested, so higher bits may pile up until the cast drops them. Entry 1
        // becomes 0x07: seven shifts bring the bit to the top and the eighth folds it in.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
        table[i] = static_cast<std::uint8_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ kCrc16Polynomial) : (crc << 1);
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kCrc8 = crc8_table();
constexpr auto kCrc16 = crc16_table();

// a × b modulo the CRC-16 polynomial, over GF(2).
std::uint16_t multiply_mod(std::uint16_t a, std::uint16_t b) {
    // Works from the top bit of b down, doubling and reducing at each step. 0x8000 times 2 becomes
    // 0x10000, which reduces to 0x8005.
    std::uint32_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product <<= 1;
        if (product & 0x10000) product ^= kCrc16Polynomial;
        if ((b >> bit) & 1) product ^= a;
    }
    return static_cast<std::uint16_t>(product);
}

// crc × x^(8 × bytes) modulo the polynomial: what a checksum becomes when `bytes` zero bytes
// follow.
std::uint16_t shift_crc16(std::uint16_t crc, std::uint64_t bytes) {
    // Repeated squaring takes one round per bit of `bytes`, not one per byte. For 3 bytes, x^8 and
    // then x^16 are multiplied in, which makes x^24.
    std::uint16_t power = 0x100;  // x^8
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) crc = multiply_mod(crc, power);
        power = multiply_mod(power, power);
    }
    return crc;
}

// The UTF-8-like coding of a frame number: 1 to 7 bytes.
std::size_t code_number(std::uint64_t number, std::uint8_t* out) {
    if (number < 0x80) {
        out[0] = static_cast<std::uint8_t>(number);
        return 1;
    }
    // From 2 bytes on, a length holds 5 × length + 1 bits: 11, 16 and so on up to 36, so `number`
    // must stay below 2^36. 300 takes two bytes: its low six bits give 0xAC and the remaining 4
    // gives 0xC4.
    std::size_t length = 2;
    while (length < 7 && number >= (std::uint64_t{1} << (5 * length + 1))) ++length;
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<std::uint8_t>(0x80 | (number & 0x3F));
        number >>= 6;
    }
    out[0] = static_cast<std::uint8_t>(((0xFF00u >> length) & 0xFF) | number);
    return length;
}

std::size_t coded_number_length(std::uint8_t first) {
    // The leading one bits give the length: 0xC4 has two, while a byte below 0x80 has none and
    // stands alone. 0xFF gives 8, which the caller's assertion stops.
    std::size_t ones = 0;
    while (ones < 8 && (first & (0x80 >> ones))) ++ones;
    return ones == 0 ? 1 : ones;
}

}  // namespace

std::uint8_t flac_crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes) crc = kCrc8[crc ^ byte];
    return crc;
}

std::uint16_t flac_crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    // Starting from `crc` lets a long run be summed in pieces.
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ byte]);
    return crc;
}

void renumber_flac_frame(std::span<const std::uint8_t> frame, std::uint64_t number,
                         std::vector<std::uint8_t>& out) {
    SONDREL_ASSERT(frame.size() > 6 && frame[0] == 0xFF && frame[1] == 0xF8,
                   "the encoder writes fixed-block-size frames");
    const unsigned block_code = frame[2] >> 4;
    const unsigned rate_code = frame[2] & 0x0F;
    const std::size_t number_length = coded_number_length(frame[4]);
    // Block sizes and rates without a code of their own are stored after the frame number. Block
    // code 7 with rate code 12 gives 2 + 1 = 3 bytes.
    const std::size_t tail = (block_code == 6   ? 1
                              : block_code == 7 ? 2
                                                : 0) +
                             (rate_code == 12                      ? 1
                              : rate_code == 13 || rate_code == 14 ? 2
                                                                   : 0);
    // The last 1 is the CRC-8. A number below 128 and no tail make a header of 6 bytes.
    const std::size_t old_header = 4 + number_length + tail + 1;
    SONDREL_ASSERT(number_length <= 7 && frame.size() >= old_header + 2,
                   "an encoded frame holds its header");

    // Exactly the largest header: 4 fixed bytes, 7 for the number, 4 of tail and the CRC-8.
    std::uint8_t header[16];
    std::copy(frame.begin(), frame.begin() + 4, header);
    std::size_t length = 4 + code_number(number, header + 4);
    std::copy(frame.begin() + static_cast<std::ptrdiff_t>(4 + number_length),
              frame.begin() + static_cast<std::ptrdiff_t>(4 + number_length + tail),
              header + length);
    length += tail;
    header[length] = flac_crc8({header, length});
    ++length;

    // The CRC-16 is linear: changing the header changes it by the header's own checksum difference
    // carried through the rest of the frame, so the body need not be read again.
    const auto body = frame.subspan(old_header, frame.size() - old_header - 2);
    const std::uint16_t old_crc =
        static_cast<std::uint16_t>(frame[frame.size() - 2] << 8 | frame[frame.size() - 1]);
    // The headers may differ in length. FLAC's CRC-16 starts from 0, so leading zero bytes change
    // nothing and the shorter header counts as padded in front.
    const std::uint16_t difference =
        flac_crc16(frame.first(old_header)) ^ flac_crc16({header, length});
    const std::uint16_t crc = old_crc ^ shift_crc16(difference, body.size());

    // Appends after what `out` already holds. `frame` must not point into `out`, since growing the
    // vector can move its storage.
    out.insert(out.end(), header, header + length);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
}

}  // namespace sondrel
