#include "core/export/wav_out.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/util/assert.hpp"
#include "support/bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t float_bits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

struct WavCase {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    bool is_float;
    SampleBlock block;
    std::vector<std::vector<std::uint8_t>> tags;
    Bytes expected;
};

std::vector<WavCase> golden_cases() {
    std::vector<WavCase> cases;
    {
        WavCase c{"16-bit stereo",
                  2,
                  44100,
                  16,
                  false,
                  {std::vector<std::int32_t>{1, -1, 32767, -32768, 0, 256}},
                  {},
                  {}};
        c.expected.text("RIFF")
            .le32(48)
            .text("WAVE")
            .text("fmt ")
            .le32(16)
            .le16(1)
            .le16(2)
            .le32(44100)
            .le32(176400)
            .le16(4)
            .le16(16)
            .text("data")
            .le32(12);
        c.expected.le16(1).le16(0xFFFF).le16(32767).le16(0x8000).le16(0).le16(256);
        cases.push_back(std::move(c));
    }
    {
        WavCase c{"24-bit mono with pad byte",
                  1,
                  48000,
                  24,
                  false,
                  {std::vector<std::int32_t>{8388607, -8388608, 1}},
                  {},
                  {}};
        c.expected.text("RIFF")
            .le32(70)
            .text("WAVE")
            .text("fmt ")
            .le32(40)
            .le16(0xFFFE)
            .le16(1)
            .le32(48000)
            .le32(144000)
            .le16(3)
            .le16(24)
            .le16(22)
            .le16(24)
            .le32(4);
        c.expected.le32(1)
            .le16(0)
            .le16(0x10)
            .u8(0x80)
            .u8(0)
            .u8(0)
            .u8(0xAA)
            .u8(0)
            .u8(0x38)
            .u8(0x9B)
            .u8(0x71);
        c.expected.text("data").le32(9).le24(0x7FFFFF).le24(0x800000).le24(1).u8(0);
        cases.push_back(std::move(c));
    }
    {
        const float nan = std::nanf("");
        WavCase c{"float stereo",
                  2,
                  96000,
                  32,
                  true,
                  {std::vector<float>{0.5f, -1.0f, 1e-3f, nan}},
                  {},
                  {}};
        c.expected.text("RIFF")
            .le32(66)
            .text("WAVE")
            .text("fmt ")
            .le32(18)
            .le16(3)
            .le16(2)
            .le32(96000)
            .le32(768000)
            .le16(8)
            .le16(32)
            .le16(0)
            .text("fact")
            .le32(4)
            .le32(2)
            .text("data")
            .le32(16);
        for (float f : {0.5f, -1.0f, 1e-3f, nan}) c.expected.le32(float_bits(f));
        cases.push_back(std::move(c));
    }
    {
        WavCase c{"24-bit stereo with tags after the pad", 2,  44100, 24, false,
                  {std::vector<std::int32_t>{-2, 3}},      {}, {}};
        c.tags = {{'I', 'D', '3', ' ', 2, 0, 0, 0, 7, 7}, {'L', 'I', 'S', 'T', 0, 0, 0, 0}};
        // data 6 bytes (even: no pad), tags 18 bytes
        c.expected.text("RIFF")
            .le32(68 + 6 + 18 - 8)
            .text("WAVE")
            .text("fmt ")
            .le32(40)
            .le16(0xFFFE)
            .le16(2)
            .le32(44100)
            .le32(264600)
            .le16(6)
            .le16(24)
            .le16(22)
            .le16(24)
            .le32(3);
        c.expected.le32(1)
            .le16(0)
            .le16(0x10)
            .u8(0x80)
            .u8(0)
            .u8(0)
            .u8(0xAA)
            .u8(0)
            .u8(0x38)
            .u8(0x9B)
            .u8(0x71);
        c.expected.text("data").le32(6).le24(0xFFFFFE).le24(3);
        for (const auto& t : c.tags) c.expected.append(t);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(WavOut, WritesGoldenFiles) {
    test::TempDir dir;
    for (WavCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        auto path = dir / "track.wav";
        auto file = OutputFile::create(path);
        ASSERT_TRUE(file);
        auto writer = start_wav(std::move(*file), c.channels, c.rate, c.bits, c.is_float);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(push_wav_block(*writer, c.block));
        ASSERT_TRUE(write_wav(std::move(*writer), c.tags));
        EXPECT_EQ(read_file(path), c.expected.data());
    }
}

TEST(WavOut, RefusesSamplesOfTheWrongKind) {
    test::TempDir dir;
    auto writer = start_wav(*OutputFile::create(dir / "t.wav"), 2, 44100, 16, false);
    ASSERT_TRUE(writer);
    EXPECT_THROW((void)push_wav_block(*writer, SampleBlock{std::vector<float>{0.0f, 0.0f}}),
                 InternalAssertion);
    auto float_writer = start_wav(*OutputFile::create(dir / "f.wav"), 2, 44100, 32, true);
    ASSERT_TRUE(float_writer);
    EXPECT_THROW((void)push_wav_block(*float_writer, SampleBlock{std::vector<std::int32_t>{0, 0}}),
                 InternalAssertion);
}

TEST(WavOut, ReportsAFullDisk) {
    auto file = OutputFile::create("/dev/full");
    ASSERT_TRUE(file);
    auto writer = start_wav(std::move(*file), 2, 44100, 16, false);
    ASSERT_TRUE(writer);  // the header is still in the buffer
    auto pushed = push_wav_block(*writer, SampleBlock{std::vector<std::int32_t>(2 * 65536, 7)});
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().message(), "No space left on device");
}

TEST(WavOut, KeepsTracksUnderFourGigabytes) {
    EXPECT_EQ(wav_header_bytes(16, false), 44u);
    EXPECT_EQ(wav_header_bytes(24, false), 68u);
    EXPECT_EQ(wav_header_bytes(32, true), 58u);
    EXPECT_TRUE(wav_fits(1'073'741'814, 2, 16, false, 0));
    EXPECT_FALSE(wav_fits(1'073'741'815, 2, 16, false, 0));
    EXPECT_FALSE(wav_fits(1'073'741'814, 2, 16, false, 4));
    EXPECT_FALSE(wav_fits(std::uint64_t{1} << 62, 2, 24, false, 0));
}

}  // namespace
}  // namespace sondrel
