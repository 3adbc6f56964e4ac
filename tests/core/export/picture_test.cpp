/*
 * Checks how cover images are measured and packed for tagging. Small PNG and JPEG byte streams are
 * built by hand, with real headers and stub image data, since only the headers matter here. They
 * go through read_image_info for dimensions, depth and palette size, and through cover_picture for
 * the block or frame that carries the cover. The WAV result is compared with bytes written out in
 * the test, the FLAC result with the block that metaflac puts into a real file.
 */
#include "core/export/picture.hpp"

#include <gtest/gtest.h>

#include "core/export/flac_blocks.hpp"
#include "support/bytes.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

using test::Bytes;

Bytes png_chunk(std::string_view type, const Bytes& body) {
    Bytes chunk;
    // The length counts the body alone, not the type or the CRC.
    chunk.be32(static_cast<std::uint32_t>(body.size()))
        .text(type)
        .append(body)
        .be32(0);  // CRC not checked
    return chunk;
}

// A PNG header good enough for every reader of dimensions; the image data is a stub.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
          std::uint8_t colour_type, std::uint32_t palette_entries = 0) {
    Bytes file;
    file.u8(0x89).text("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A);
    file.append(png_chunk(
        "IHDR", Bytes().be32(width).be32(height).u8(bit_depth).u8(colour_type).u8(0).u8(0).u8(0)));
    file.append(png_chunk("tEXt", Bytes().text("Comment").u8(0).text("x")));
    // A palette entry takes three bytes, so the reader can get the entry count from the chunk
    // length: 16 entries make 48 bytes.
    if (palette_entries > 0) file.append(png_chunk("PLTE", Bytes().zeros(3 * palette_entries)));
    file.append(png_chunk("IDAT", Bytes().zeros(4)));
    file.append(png_chunk("IEND", Bytes()));
    return file;
}

Bytes jpeg(std::uint16_t width, std::uint16_t height, std::uint8_t components,
           std::uint8_t sof = 0xC0) {
    Bytes file;
    file.u8(0xFF).u8(0xD8);
    file.u8(0xFF).u8(0xE0).be16(16).text("JFIF").u8(0).u8(1).u8(1).u8(0).be16(1).be16(1).u8(0).u8(
        0);
    file.u8(0xFF).u8(0xC4).be16(5).u8(0).u8(0).u8(
        0);                  // a stub Huffman table, which is no frame header
    file.u8(0xFF).u8(0xFF);  // fill bytes before the next marker
    // The segment length counts itself and the fixed fields, 2 + 1 + 2 + 2 + 1 = 8, plus three
    // bytes per component, so 17 for a colour image. Height is stored before width.
    file.u8(0xFF)
        .u8(sof)
        .be16(static_cast<std::uint16_t>(8 + 3 * components))
        .u8(8)
        .be16(height)
        .be16(width)
        .u8(components);
    for (std::uint8_t c = 0; c < components; ++c)
        file.u8(static_cast<std::uint8_t>(c + 1)).u8(0x11).u8(0);
    file.u8(0xFF).u8(0xDA).be16(2).zeros(4).u8(0xFF).u8(0xD9);
    return file;
}

TEST(Picture, ReadsImageDimensions) {
    struct Row {
        const char* name;
        Bytes image;
        bool is_png;
        ImageInfo info;
    };
    // Depth is bits per channel times channels: 8-bit RGB gives 24, 16-bit RGBA gives 64 and 8-bit
    // grey with alpha gives 16. An indexed PNG counts as 24 whatever its index size, because its
    // colours come from the palette, and without a palette it yields the empty info, as damaged or
    // foreign data does.
    const Row rows[] = {
        {"png rgb", png(640, 480, 8, 2), true, {640, 480, 24, 0}},
        {"png rgba 16-bit", png(1, 2, 16, 6), true, {1, 2, 64, 0}},
        {"png grey", png(3, 4, 4, 0), true, {3, 4, 4, 0}},
        {"png grey alpha", png(3, 4, 8, 4), true, {3, 4, 16, 0}},
        {"png indexed", png(600, 600, 4, 3, 16), true, {600, 600, 24, 16}},
        {"png indexed without palette", png(600, 600, 4, 3), true, {}},
        {"jpeg colour", jpeg(500, 400, 3), false, {500, 400, 24, 0}},
        {"jpeg grey progressive", jpeg(7, 9, 1, 0xC2), false, {7, 9, 8, 0}},
        {"png signature only",
         Bytes().u8(0x89).text("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A),
         true,
         {}},
        {"jpeg cut short", Bytes().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC0).be16(17).u8(8), false, {}},
        {"not an image", Bytes().text("GIF89a"), true, {}},
        {"not a jpeg", Bytes().text("GIF89a"), false, {}},
        {"empty", Bytes(), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_image_info(row.image.data(), row.is_png), row.info);
    }
}

TEST(Picture, RefusesCoversOverTheFlacLimit) {
    // The image alone fills the largest block body, so the picture fields that go before it push
    // the block over the limit.
    CoverArt cover{std::vector<std::uint8_t>(kMaxFlacBlockBodyBytes, 0), false};
    EXPECT_EQ(cover_picture(cover, TrackFormat::Flac).error(),
              "a tag block is over FLAC's 16 MB limit");
}

TEST(Picture, EncodesAnApicFrameForWav) {
    auto picture = cover_picture({{1, 2}, false}, TrackFormat::Wav);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->kind, CoverPicture::Kind::Id3Frame);
    // The size of 16 leaves out the ten-byte frame header: 1 for the encoding, 11 for the MIME
    // type with its zero, 1 for the picture type, 1 for the empty description and 2 for the image.
    Bytes expected;
    expected.text("APIC")
        .be32(16)
        .u8(0)
        .u8(0)
        .u8(3)
        .text("image/jpeg")
        .u8(0)
        .u8(3)
        .u8(0)
        .u8(1)
        .u8(2);
    EXPECT_EQ(picture->bytes, expected.data());
}

// The PICTURE block of a FLAC file, last-block flag cleared.
std::vector<std::uint8_t> picture_block_of(const std::filesystem::path& flac) {
    std::vector<std::uint8_t> file = test::file_bytes(flac);
    // Metadata blocks start after the four-byte stream marker.
    std::size_t at = 4;
    while (at + 4 <= file.size()) {
        std::uint8_t type = file[at] & 0x7F;
        bool last = (file[at] & 0x80) != 0;
        // A 24-bit big-endian length that excludes the block's four-byte header, which is why both
        // the copy and the step to the next block add 4.
        std::size_t length =
            (std::size_t{file[at + 1]} << 16) | (std::size_t{file[at + 2]} << 8) | file[at + 3];
        if (type == kFlacPicture) {
            std::vector<std::uint8_t> block(
                file.begin() + static_cast<std::ptrdiff_t>(at),
                file.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
            // The flag depends on where metaflac placed the block in the file, not on the picture,
            // so it must not take part in the comparison.
            block[0] &= 0x7F;
            return block;
        }
        if (last) break;
        at += 4 + length;
    }
    return {};
}

// metaflac builds the same PICTURE block from the same image.
TEST(Picture, MatchesMetaflacsPictureBlock) {
    test::TempDir dir;
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                  (dir / "tone.wav").string(), "synth", "0.1", "sine", "440"});
    struct Row {
        const char* name;
        Bytes image;
        bool is_png;
    };
    const Row rows[] = {
        {"cover.png", png(640, 480, 8, 2), true},
        {"indexed.png", png(300, 200, 8, 3, 256), true},
        {"cover.jpg", jpeg(500, 400, 3), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto image_path = dir / row.name;
        row.image.write_to(image_path);
        auto flac_path = dir / (std::string(row.name) + ".flac");
        test::run_ok({"flac", "-s", "-f", (dir / "tone.wav").string(), "-o", flac_path.string()});
        // Type 3 is the front cover. The empty fields leave the MIME type, description and
        // dimensions out, so metaflac works out the type and dimensions from the image, and the
        // built headers have to satisfy it too.
        test::run_ok(
            {"metaflac", "--import-picture-from=3||||" + image_path.string(), flac_path.string()});

        auto ours = cover_picture({row.image.data(), row.is_png}, TrackFormat::Flac);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->kind, CoverPicture::Kind::FlacBlock);
        EXPECT_EQ(ours->bytes, picture_block_of(flac_path));
    }
}

}  // namespace
}  // namespace sondrel
