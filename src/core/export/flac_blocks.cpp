/*
 * Serialises FLAC metadata into bytes. write_flac_tags builds the comment body, has flac_block put
 * the 4-byte block header before it, and appends the cover and the padding; stream_header stands
 * apart and packs the marker and STREAMINFO. Numbers are big-endian except inside the Vorbis
 * comment, whose lengths are little-endian. flac_block leaves the last-block flag clear, so
 * marking the final block falls to the caller.
 */
#include "core/export/flac_blocks.hpp"

#include <algorithm>

#include "core/export/byte_order.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

std::array<std::uint8_t, 42> stream_header(const StreamInfo& info, LastBlock last) {
    bytes::Buffer out;
    out.reserve(42);
    bytes::put_text(out, "fLaC");
    // The high bit flags the last metadata block; the low seven bits hold the type, 0 for
    // STREAMINFO.
    out.push_back(last == LastBlock::Yes ? 0x80 : 0x00);
    bytes::put_be24(out, 34);
    auto frame_size = [](std::uint64_t size) {
        // 0xFFFFFF still fits into 24 bits. The default minimum of 0xFFFFFFFF, left when no frame
        // was measured, does not and becomes 0.
        return size > 0xFFFFFF ? 0u : static_cast<std::uint32_t>(size);
    };
    out.push_back(static_cast<std::uint8_t>(info.min_block_size >> 8));
    out.push_back(static_cast<std::uint8_t>(info.min_block_size));
    out.push_back(static_cast<std::uint8_t>(info.max_block_size >> 8));
    out.push_back(static_cast<std::uint8_t>(info.max_block_size));
    bytes::put_be24(out, frame_size(info.min_frame_size));
    bytes::put_be24(out, frame_size(info.max_frame_size));
    // 20 bits rate, 3 bits channels - 1, 5 bits bits - 1, 36 bits total samples.
    std::uint64_t packed = (static_cast<std::uint64_t>(info.sample_rate & 0xFFFFF) << 44) |
                           (static_cast<std::uint64_t>((info.channels - 1u) & 0x7) << 41) |
                           (static_cast<std::uint64_t>((info.bits - 1u) & 0x1F) << 36) |
                           (info.total_samples & 0xFFFFFFFFFULL);
    // Top byte first: 44,100 Hz, 2 channels and 16 bits begin with 0A C4 42 F0 as long as the
    // total fits into 32 bits.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(packed >> shift));
    out.insert(out.end(), info.md5.begin(), info.md5.end());
    std::array<std::uint8_t, 42> header{};
    // The parts add up to exactly 42: marker 4, block header 4, block and frame sizes 10, packed
    // fields 8, digest 16. A longer buffer would write past the array.
    std::copy(out.begin(), out.end(), header.begin());
    return header;
}

std::expected<std::vector<std::uint8_t>, std::string> flac_block(
    std::uint8_t type, std::span<const std::uint8_t> body) {
    if (body.size() > kMaxFlacBlockBodyBytes)
        return std::unexpected("a tag block is over FLAC's 16 MB limit");
    bytes::Buffer out;
    out.reserve(4 + body.size());
    out.push_back(type & 0x7F);
    bytes::put_be24(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> vorbis_comment_body(const TagList& tags) {
    bytes::Buffer out;
    bytes::put_le32(out, static_cast<std::uint32_t>(kVendorString.size()));
    bytes::put_text(out, kVendorString);
    bytes::put_le32(out, static_cast<std::uint32_t>(tags.size()));
    for (const Tag& tag : tags) {
        // Entries are bounded by the block's 16 MB check that follows; a wider one cannot pass it.
        std::size_t length = tag.name.size() + 1 + tag.value.size();
        // The length counts the '=' too: TITLE and Intro give 5 + 1 + 5 = 11.
        bytes::put_le32(out, static_cast<std::uint32_t>(std::min<std::size_t>(length, 0xFFFFFFFF)));
        bytes::put_text(out, tag.name);
        out.push_back('=');
        bytes::put_text(out, tag.value);
    }
    return out;
}

std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_flac_tags(
    const TagList& tags, const CoverPicture* picture) {
    std::vector<std::vector<std::uint8_t>> blocks;
    auto comments = flac_block(kFlacVorbisComment, vorbis_comment_body(tags));
    if (!comments) return std::unexpected(comments.error());
    blocks.push_back(std::move(*comments));
    if (picture != nullptr) {
        SONDREL_ASSERT(picture->kind == CoverPicture::Kind::FlacBlock,
                       "a FLAC export encodes a FLAC cover");
        // Goes in as it is, not through flac_block, which would put a second header before it.
        blocks.push_back(picture->bytes);
    }
    std::vector<std::uint8_t> padding(kFlacPaddingBytes, 0);
    // Dereferenced without a check because 1,024 bytes are far below the limit; kFlacPaddingBytes
    // must stay within kMaxFlacBlockBodyBytes.
    blocks.push_back(*flac_block(kFlacPadding, padding));
    return blocks;
}

}  // namespace sondrel
