/*
 * Drives the WAV writer through real files and compares the result byte for byte with files built
 * separately by the test support code. A file takes three calls in a fixed order: start_wav takes
 * over the output file, push_wav_block adds samples, and write_wav consumes the writer and appends
 * the tag chunks. The remaining tests cover the refusal of mismatched sample types, a disk that
 * fills up, and the arithmetic that keeps a file within its 32-bit size fields.
 */
#include "core/export/wav_out.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/util/assert.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

using test::Bytes;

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
    using test::int_samples;
    using test::Order;
    std::vector<WavCase> cases;
    {
        // Holds both 16-bit extremes and values on either side of zero, so a clipping, sign or
        // byte-order mistake changes the bytes.
        const std::vector<std::int32_t> samples{1, -1, 32767, -32768, 0, 256};
        WavCase c{"16-bit stereo", 2, 44100, 16, false, {samples}, {}, {}};
        c.expected = test::wav_file({}, int_samples(samples, 16, 2, Order::Little));
        cases.push_back(std::move(c));
    }
    {
        // Three mono samples of 3 bytes make 9 data bytes. RIFF chunks start on even offsets, so
        // an odd length like this one needs a pad byte.
        const std::vector<std::int32_t> samples{8388607, -8388608, 1};
        WavCase c{"24-bit mono with pad byte", 1, 48000, 24, false, {samples}, {}, {}};
        c.expected = test::wav_file({.tag = 0xFFFE,
                                     .channels = 1,
                                     .sample_rate = 48000,
                                     .container_bits = 24,
                                     .valid_bits = 24},
                                    int_samples(samples, 24, 3, Order::Little));
        cases.push_back(std::move(c));
    }
    {
        // The NaN can be checked because the files are compared as bytes; compared as floats, it
        // would not even equal itself.
        const std::vector<float> samples{0.5f, -1.0f, 1e-3f, std::nanf("")};
        WavCase c{"float stereo", 2, 96000, 32, true, {samples}, {}, {}};
        c.expected = test::wav_file({.tag = 3, .sample_rate = 96000, .container_bits = 32},
                                    test::float_samples(samples));
        cases.push_back(std::move(c));
    }
    {
        const std::vector<std::int32_t> samples{-2, 3};
        WavCase c{"24-bit stereo with tags after the pad", 2, 44100, 24, false, {samples}, {}, {}};
        c.tags = {{'I', 'D', '3', ' ', 2, 0, 0, 0, 7, 7}, {'L', 'I', 'S', 'T', 0, 0, 0, 0}};
        Bytes tags;
        for (const auto& t : c.tags) tags.append(t);
        // data 6 bytes (even: no pad), then the tag chunks as given
        c.expected = test::wav_file({.tag = 0xFFFE, .container_bits = 24, .valid_bits = 24},
                                    int_samples(samples, 24, 3, Order::Little), tags);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(WavOut, WritesGoldenFiles) {
    test::TempDir dir;
    for (WavCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        auto path = dir / "track.wav";
        // All cases share one path, so the previous case's file has to go before create is called
        // without ExistingFile::Truncate.
        std::filesystem::remove(path);
        auto file = OutputFile::create(path);
        ASSERT_TRUE(file);
        auto writer = start_wav(std::move(*file), c.channels, c.rate, c.bits, c.is_float);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(push_wav_block(*writer, c.block));
        ASSERT_TRUE(write_wav(std::move(*writer), c.tags));
        EXPECT_EQ(test::file_bytes(path), c.expected.data());
    }
}

// The sample type must match what start_wav was told: integers for PCM, floats for float output. A
// mismatch raises InternalAssertion and is not returned as an error, so the lambda turns the
// exception into text that can be compared.
TEST(WavOut, RefusesSamplesOfTheWrongKind) {
    test::TempDir dir;
    auto writer = start_wav(*OutputFile::create(dir / "t.wav"), 2, 44100, 16, false);
    ASSERT_TRUE(writer);
    auto float_writer = start_wav(*OutputFile::create(dir / "f.wav"), 2, 44100, 32, true);
    ASSERT_TRUE(float_writer);
    auto refusal = [](WavTrackWriter& target, SampleBlock block) -> std::string {
        try {
            (void)push_wav_block(target, block);
        } catch (const InternalAssertion& assertion) {
            return assertion.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusal(*writer, SampleBlock{std::vector<float>{0.0f, 0.0f}}),
              "output spec and samples always agree");
    EXPECT_EQ(refusal(*float_writer, SampleBlock{std::vector<std::int32_t>{0, 0}}),
              "output spec and samples always agree");
}

TEST(WavOut, ReportsAFullDisk) {
    // Linux fails each write to /dev/full with "no space". The device already exists, hence
    // Truncate.
    auto file = OutputFile::create("/dev/full", ExistingFile::Truncate);
    ASSERT_TRUE(file);
    auto writer = start_wav(std::move(*file), 2, 44100, 16, false);
    ASSERT_TRUE(writer);  // the header is still in the buffer
    // 131072 samples of 2 bytes are 262144 bytes, too many to stay buffered, so the error surfaces
    // in this push.
    auto pushed = push_wav_block(*writer, SampleBlock{std::vector<std::int32_t>(2 * 65536, 7)});
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().message(), "No space left on device");
}

TEST(WavOut, KeepsTracksUnderFourGigabytes) {
    EXPECT_EQ(wav_header_bytes(16, false), 44u);
    EXPECT_EQ(wav_header_bytes(24, false), 68u);
    EXPECT_EQ(wav_header_bytes(32, true), 58u);
    // The RIFF size field counts everything after its first 8 bytes. Here that is 1073741814 * 4 +
    // 36 = 4294967292, just within 32 bits; one more frame, or 4 bytes of tags, gives 4294967296
    // and no longer fits.
    EXPECT_TRUE(wav_fits(1'073'741'814, 2, 16, false, 0));
    EXPECT_FALSE(wav_fits(1'073'741'815, 2, 16, false, 0));
    EXPECT_FALSE(wav_fits(1'073'741'814, 2, 16, false, 4));
    // 2^62 frames of 6 bytes overflow even 64 bits, and the answer must still be no.
    EXPECT_FALSE(wav_fits(std::uint64_t{1} << 62, 2, 24, false, 0));
}

}  // namespace
}  // namespace sondrel
