#pragma once
// The cover encoded once per export for the chosen format: a FLAC PICTURE block or an ID3 APIC
// frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/export/cover_art.hpp"
#include "core/export/track_format.hpp"

namespace sondrel {

struct CoverPicture {
    enum class Kind { FlacBlock, Id3Frame };
    Kind kind = Kind::FlacBlock;
    std::vector<std::uint8_t>
        bytes;  // a whole metadata block (type, length, body) or one APIC frame
};

// What the image's own header says; all zero when it cannot be read.
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;   // bits per pixel
    std::uint32_t colors = 0;  // palette entries for an indexed image, else 0
    bool operator==(const ImageInfo&) const = default;
};

// Reads a PNG's IHDR (and PLTE for indexed images) or a JPEG's first SOFn marker.
ImageInfo read_image_info(std::span<const std::uint8_t> image, bool is_png);

// The front-cover picture for FLAC or WAV, or an error text.
std::expected<CoverPicture, std::string> cover_picture(const CoverArt& cover, TrackFormat format);

}  // namespace sondrel
