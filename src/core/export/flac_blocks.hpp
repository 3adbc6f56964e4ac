#pragma once
// FLAC metadata blocks we build ourselves: STREAMINFO with the stream marker, VORBIS_COMMENT,
// PADDING, and the list of blocks a track file carries after STREAMINFO.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/export/picture.hpp"
#include "core/export/tag_list.hpp"

namespace sondrel {

inline constexpr std::uint8_t kFlacStreamInfo = 0;
inline constexpr std::uint8_t kFlacPadding = 1;
inline constexpr std::uint8_t kFlacVorbisComment = 4;
inline constexpr std::uint8_t kFlacPicture = 6;
inline constexpr std::size_t kMaxFlacBlockBodyBytes = 16'777'215;
inline constexpr std::size_t kFlacPaddingBytes = 1024;
inline constexpr std::string_view kVendorString = "Sondrel 0.4.0";

struct StreamInfo {
    std::uint16_t min_block_size = 65535;
    std::uint16_t max_block_size = 0;
    std::uint64_t min_frame_size = 0xFFFFFFFF;  // a value over 24 bits is written as 0 (unknown)
    std::uint64_t max_frame_size = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint64_t total_samples = 0;  // per channel; 36 bits
    std::array<std::uint8_t, 16> md5{};
};

enum class LastBlock { No, Yes };

// "fLaC" and the STREAMINFO block: 42 bytes.
std::array<std::uint8_t, 42> stream_header(const StreamInfo& info, LastBlock last);

// A block of `type` (last-block flag clear) around `body`, or "a tag block is over FLAC's 16 MB
// limit".
std::expected<std::vector<std::uint8_t>, std::string> flac_block(
    std::uint8_t type, std::span<const std::uint8_t> body);

// The VORBIS_COMMENT body: vendor string and "NAME=value" entries, lengths little-endian.
std::vector<std::uint8_t> vorbis_comment_body(const TagList& tags);

// [VORBIS_COMMENT, PICTURE (with a cover), PADDING of 1,024 zero bytes], or an error text.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_flac_tags(
    const TagList& tags, const CoverPicture* picture);

}  // namespace sondrel
