/*
 * Checks the decoding of a frame range into float samples, and the text that describes a format.
 * Each decoding test builds a small WAV or AIFF file in memory, writes it to a temporary directory
 * and passes its path to `decode_range`. The result carries either the samples with the file's
 * format or an error, so the tests assert success before they look inside. The description tests
 * need no file, since they start from a filled-in format.
 */
#include "core/audio/decode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "round_trip.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;

// Samples are interleaved, so `channels` changes how many frames the same list makes, not how many
// bytes are written. Each sample takes two little-endian bytes.
Bytes wav16(const std::vector<std::int32_t>& samples, std::uint16_t channels) {
    return test::riff_file(
        Bytes{}
            .append(test::riff_chunk("fmt ", test::fmt_body({.channels = channels})))
            .append(
                test::riff_chunk("data", test::int_samples(samples, 16, 2, test::Order::Little))));
}

// Integers are divided by two to the power of the depth less one, so the negative extreme gives
// exactly -1.0 and the positive one falls just short: 32767 / 32768 = 0.999969482421875.
TEST(DecodeRange, ScalesIntegersToFullScale) {
    test::TempDir dir;
    struct Case {
        std::string name;
        Bytes file;
        std::vector<float> expected;
    };
    // 1.25 and -3.0 lie outside full scale on purpose: they must come back unclamped and unscaled.
    const std::vector<float> floats{1.25f, -0.5f, -3.0f, 0.0f};
    std::vector<Case> cases{
        {"16-bit extremes",
         wav16({-32768, 32767, 1, -1}, 2),
         {-1.0f, 0.999969482421875f, 1.0f / 32768, -1.0f / 32768}},
        {"24-bit AIFF",
         test::form_file(
             "AIFF", Bytes{}
                         .append(test::iff_chunk("COMM", test::comm_body(1, 4, 24, 48000)))
                         .append(test::iff_chunk(
                             "SSND", test::ssnd_body(test::int_samples(
                                         std::vector<std::int32_t>{4194304, -8388608, 8388607, -1},
                                         24, 3, test::Order::Big))))),
         {0.5f, -1.0f, 8388607.0f / 8388608.0f, -1.0f / 8388608}},
        {"floats as stored",
         test::riff_file(
             Bytes{}
                 .append(test::riff_chunk(
                     "fmt ", test::fmt_body({.tag = 3, .channels = 1, .container_bits = 32})))
                 .append(test::riff_chunk("data", test::float_samples(floats)))),
         floats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "decode.bin";
        c.file.write_to(path);
        auto decoded = decode_range(path, 0, 100);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        // Exact equality holds because dividing by a power of two loses nothing here: a sample of
        // up to 24 bits fits a float's significand.
        EXPECT_EQ(decoded->samples, c.expected);
        // The format counts frames, not samples: the stereo case has 2 frames of 2 channels, the
        // mono ones 4 of 1, and all give 4.
        EXPECT_EQ(decoded->format.frames * decoded->format.channels, c.expected.size());
    }
}

TEST(DecodeRange, ClampsTheRangeToTheFile) {
    test::TempDir dir;
    const auto path = dir / "range.wav";
    const auto samples = test::known_ints(2 * 100000, 16);
    wav16(samples, 2).write_to(path);
    // Builds the expected samples from frame numbers. A stereo frame is two neighbouring samples,
    // so frames 3 to 70000 are samples 6 up to but not including 140000. Equal bounds give an
    // empty list.
    auto scaled = [&](std::uint64_t from, std::uint64_t to) {
        std::vector<float> v;
        for (std::uint64_t i = from * 2; i < to * 2; ++i)
            v.push_back(static_cast<float>(samples[i]) / 32768.0f);
        return v;
    };
    struct Case {
        std::uint64_t from, to, expected_from, expected_to;
    };
    // The end is exclusive. An empty or reversed range, or one that starts at or past frame
    // 100000, succeeds with no samples, while an end past the file is cut back: 99990 to 200000
    // gives the last 10 frames.
    for (Case c : std::vector<Case>{{0, 0, 0, 0},
                                    {5, 5, 0, 0},
                                    {9, 3, 0, 0},
                                    {3, 70000, 3, 70000},
                                    {99990, 200000, 99990, 100000},
                                    {100000, 100001, 0, 0},
                                    {250000, 300000, 0, 0},
                                    {0, 100000, 0, 100000}}) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        auto decoded = decode_range(path, c.from, c.to);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        // The format describes the whole file whatever range was asked for, so `frames` stays at
        // 100000 even when no samples come back.
        EXPECT_EQ(decoded->format,
                  (AudioFormat{.frames = 100000, .sample_rate = 44100, .channels = 2, .bits = 16}));
        EXPECT_EQ(decoded->samples, scaled(c.expected_from, c.expected_to));
    }
}

TEST(DecodeRange, ReturnsTheReadersErrors) {
    test::TempDir dir;
    auto missing = decode_range(dir / "none.wav", 0, 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), AudioError::Kind::Read);

    const auto path = dir / "mono8.wav";
    test::riff_file(
        Bytes{}
            .append(test::riff_chunk("fmt ", test::fmt_body({.channels = 1, .container_bits = 8})))
            .append(test::riff_chunk("data", Bytes{}.zeros(4))))
        .write_to(path);
    // The range is empty, yet the call fails: the depth is refused before the range matters.
    auto refused = decode_range(path, 0, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().message(),
        path.string() + ": unsupported audio: 8-bit samples aren't supported (use 16 or 24-bit)");
}

TEST(FormatDescription, NamesContainerDepthRateAndLayout) {
    struct Case {
        AudioFormat format;
        const char* text;
    };
    // Rates show at most one decimal, and a zero decimal is dropped, so 11025 gives 11. The two
    // halfway rates go opposite ways because the double nearest 22.05 lies just above it and the
    // one nearest 44.15 just below. Rounding in integers would change one of these texts. Fields
    // left out keep their defaults, which read as WAV and not float.
    for (const Case& c : std::vector<Case>{
             {{.sample_rate = 96000, .channels = 2, .bits = 24}, "WAV 24-bit / 96 kHz stereo"},
             {{.sample_rate = 44100, .channels = 2, .bits = 16, .container = Container::Aiff},
              "AIFF 16-bit / 44.1 kHz stereo"},
             {{.sample_rate = 48000, .channels = 1, .bits = 32, .is_float = true},
              "WAV 32-bit float / 48 kHz mono"},
             {{.sample_rate = 48000, .channels = 1, .bits = 24, .container = Container::Aiff},
              "AIFF 24-bit / 48 kHz mono"},
             {{.sample_rate = 88200, .channels = 3, .bits = 16},
              "WAV 16-bit / 88.2 kHz 3 channels"},
             {{.sample_rate = 192000, .channels = 2, .bits = 24}, "WAV 24-bit / 192 kHz stereo"},
             {{.sample_rate = 22050, .channels = 2, .bits = 16}, "WAV 16-bit / 22.1 kHz stereo"},
             {{.sample_rate = 11025, .channels = 2, .bits = 16}, "WAV 16-bit / 11 kHz stereo"},
             {{.sample_rate = 44150, .channels = 2, .bits = 16}, "WAV 16-bit / 44.1 kHz stereo"},
             {{.sample_rate = 0, .channels = 0, .bits = 16}, "WAV 16-bit / 0 kHz 0 channels"},
         }) {
        EXPECT_EQ(format_description(c.format), c.text);
    }
}

}  // namespace
}  // namespace sondrel
