/*
 * Encodes the cover as an ID3 frame for WAV and as a FLAC picture block for anything else. The
 * FLAC block also states the image's size and depth, which are found by walking the PNG's chunks
 * or the JPEG's markers up to the header that holds them. An image that cannot be parsed gives all
 * zeros instead of an error, and the cover is still embedded.
 */
#include "core/export/picture.hpp"

#include <cstring>

#include "core/export/byte_order.hpp"
#include "core/export/flac_blocks.hpp"
#include "core/export/id3.hpp"

namespace sondrel {
namespace {

// ID3 and FLAC use the same number for this picture type.
constexpr std::uint8_t kFrontCover = 3;

// Big-endian, as PNG stores its numbers: 00 00 01 00 gives 256. The caller must have checked that
// four bytes are there.
std::uint32_t be32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
           (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
}

std::uint32_t be16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return (std::uint32_t{data[at]} << 8) | std::uint32_t{data[at + 1]};
}

ImageInfo png_info(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) return {};
    ImageInfo info;
    bool needs_palette = false;
    std::size_t at = 8;
    // Each chunk: length, type, data, CRC.
    while (data.size() - at >= 12) {
        // Held in 64 bits so that adding 12 cannot wrap. In 32 bits a length of 0xFFFFFFFF would
        // become 11 and pass the next check.
        std::uint64_t length = be32_at(data, at);
        if (length + 12 > data.size() - at) return {};
        std::span<const std::uint8_t> type = data.subspan(at + 4, 4);
        std::span<const std::uint8_t> body = data.subspan(at + 8, static_cast<std::size_t>(length));
        if (std::memcmp(type.data(), "IHDR", 4) == 0) {
            // The exact length guarantees that the fixed offsets read below lie inside the body.
            if (length != 13) return {};
            info.width = be32_at(body, 0);
            info.height = be32_at(body, 4);
            // Bits per channel, so 8-bit RGB with alpha comes to 32 bits per pixel.
            std::uint32_t bit_depth = body[8];
            switch (body[9]) {
                case 0:
                    info.depth = bit_depth;
                    break;  // grey
                case 2:
                    info.depth = bit_depth * 3;
                    break;  // RGB
                case 3:     // indexed: palette entries are 8-bit RGB
                    info.depth = 24;
                    needs_palette = true;
                    break;
                case 4:
                    info.depth = bit_depth * 2;
                    break;  // grey and alpha
                case 6:
                    info.depth = bit_depth * 4;
                    break;  // RGB and alpha
                default:
                    return {};
            }
            // An indexed image has to go on to its palette for the colour count; the others are
            // complete here.
            if (!needs_palette) return info;
        } else if (needs_palette && std::memcmp(type.data(), "PLTE", 4) == 0) {
            // Three bytes per entry: 768 bytes make 256 colours.
            info.colors = static_cast<std::uint32_t>(length / 3);
            return info;
        } else if (std::memcmp(type.data(), "IDAT", 4) == 0 ||
                   std::memcmp(type.data(), "IEND", 4) == 0) {
            // Pixel data or the end came before the header or the palette that was needed.
            return {};
        }
        // The 12 bytes are the length, type and CRC around the body. The check above keeps the
        // position within the data, so the subtraction in the loop condition cannot wrap.
        at += static_cast<std::size_t>(length) + 12;
    }
    return {};
}

bool is_start_of_frame(std::uint8_t marker) {
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageInfo jpeg_info(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return {};
    std::size_t at = 2;
    while (true) {
        while (at < data.size() && data[at] != 0xFF) ++at;  // to the next marker
        while (at < data.size() && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= data.size()) return {};
        std::uint8_t marker = data[at++];
        if (marker == 0xDA || marker == 0xD9)
            return {};  // image data or end before any frame header
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        if (data.size() - at < 2) return {};
        std::uint32_t length = be16_at(data, at);
        // The length counts its own two bytes, so anything below 2 is malformed.
        if (length < 2 || length > data.size() - at) return {};
        if (is_start_of_frame(marker)) {
            // The last byte read below is the component count at offset 7.
            if (length < 8) return {};
            ImageInfo info;
            info.height = be16_at(data, at + 3);
            info.width = be16_at(data, at + 5);
            // Bits per sample times components: 8 times 3 gives 24.
            info.depth = std::uint32_t{data[at + 2]} * std::uint32_t{data[at + 7]};
            return info;
        }
        // Skips the whole segment, so that marker bytes inside it, as in an embedded thumbnail,
        // are not taken for the image's own.
        at += length;
    }
}

}  // namespace

ImageInfo read_image_info(std::span<const std::uint8_t> image, bool is_png) {
    return is_png ? png_info(image) : jpeg_info(image);
}

std::expected<CoverPicture, std::string> cover_picture(const CoverArt& cover, TrackFormat format) {
    std::string_view mime = cover.is_png ? "image/png" : "image/jpeg";
    if (format == TrackFormat::Wav) {
        Id3Frames frames;
        frames.add(id3_picture_frame(mime, kFrontCover, cover.bytes));
        auto encoded = frames.encode();
        if (!encoded) return std::unexpected(encoded.error());
        return CoverPicture{CoverPicture::Kind::Id3Frame, std::move(*encoded)};
    }
    // Eight 4-byte fields plus the two variable parts. A PNG's MIME type has 9 characters, so its
    // body is the image plus 41 bytes.
    std::size_t body_bytes = 32 + mime.size() + cover.bytes.size();
    // Tested before the image is copied, and it also keeps the sizes written below within 32 bits.
    if (body_bytes > kMaxFlacBlockBodyBytes)
        return std::unexpected("a tag block is over FLAC's 16 MB limit");
    ImageInfo info = read_image_info(cover.bytes, cover.is_png);
    bytes::Buffer body;
    body.reserve(body_bytes);
    // The order of these fields is fixed by the FLAC format, and each number is big-endian.
    bytes::put_be32(body, kFrontCover);
    bytes::put_be32(body, static_cast<std::uint32_t>(mime.size()));
    bytes::put_text(body, mime);
    bytes::put_be32(body, 0);  // no description
    bytes::put_be32(body, info.width);
    bytes::put_be32(body, info.height);
    bytes::put_be32(body, info.depth);
    bytes::put_be32(body, info.colors);
    bytes::put_be32(body, static_cast<std::uint32_t>(cover.bytes.size()));
    body.insert(body.end(), cover.bytes.begin(), cover.bytes.end());
    auto block = flac_block(kFlacPicture, body);
    if (!block) return std::unexpected(block.error());
    return CoverPicture{CoverPicture::Kind::FlacBlock, std::move(*block)};
}

}  // namespace sondrel
