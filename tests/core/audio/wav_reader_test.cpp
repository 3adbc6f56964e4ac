/*
 * Builds WAV files byte by byte in a temporary directory, opens them through open_recording and
 * compares the format, samples and errors that come back. Supported sample layouts go through the
 * shared round trip, which reads in several block sizes and seeks. The other tests use tiny files
 * to pin down one behaviour each: the plain header, the walk over chunks, the narrowing of wide
 * slots, and a data chunk that promises more than the file holds.
 */
#include "core/audio/wav_reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/audio/decode.hpp"
#include "core/audio/reader.hpp"
#include "round_trip.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;
using test::WavFmtFields;

// Selects which helper builds the "fmt " body: fmt_body, or fmt_extensible_body, which also
// carries the valid bits and the sub-format.
enum class FmtKind { Plain, Extensible };

// One row of the round trip. The name labels failures and names the file; bits is both the width
// format() must report and the range the integer samples fill, while the slot size comes from
// fields.container_bits.
struct WavLayout {
    std::string name;
    FmtKind kind;
    WavFmtFields fields;
    unsigned bits;  // significant bits
    bool is_float;
};

// A WAV file of the given "fmt " body and data, with a LIST chunk after the data.
Bytes wav_with_tail(const Bytes& fmt, const Bytes& data) {
    // The LIST chunk is there to be left alone: a reader that ran on past the data chunk would
    // hand back its bytes as extra samples.
    return test::riff_file(Bytes{}
                               .append(test::riff_chunk("fmt ", fmt))
                               .append(test::riff_chunk("data", data))
                               .append(test::riff_chunk("LIST", Bytes{}.text("INFOtail"))));
}

TEST(WavReader, ReadsBackEveryLayout) {
    // Fields a row leaves out keep the defaults of WavFmtFields, so "24-bit plain" names no
    // channel count and the expected format takes it from the same fields.
    const std::vector<WavLayout> layouts{
        {"16-bit stereo", FmtKind::Plain, {.channels = 2, .container_bits = 16}, 16, false},
        {"16-bit mono", FmtKind::Plain, {.channels = 1, .container_bits = 16}, 16, false},
        {"24-bit plain", FmtKind::Plain, {.sample_rate = 96000, .container_bits = 24}, 24, false},
        {"24-bit extensible",
         FmtKind::Extensible,
         {.sample_rate = 48000, .container_bits = 24, .valid_bits = 24},
         24,
         false},
        {"24 bits in 32-bit slots",
         FmtKind::Extensible,
         {.sample_rate = 88200, .container_bits = 32, .valid_bits = 24},
         24,
         false},
        {"16 bits in 24-bit slots",
         FmtKind::Extensible,
         {.channels = 1, .container_bits = 24, .valid_bits = 16},
         16,
         false},
        {"16 bits in 32-bit slots",
         FmtKind::Extensible,
         {.container_bits = 32, .valid_bits = 16},
         16,
         false},
        {"32-bit float",
         FmtKind::Plain,
         {.tag = 3, .sample_rate = 192000, .container_bits = 32},
         32,
         true},
        {"32-bit float extensible",
         FmtKind::Extensible,
         {.channels = 1, .container_bits = 32, .valid_bits = 32, .sub_format = 3},
         32,
         true},
    };
    test::TempDir dir;
    for (const WavLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const WavFmtFields& fields = layout.fields;
        // Counts samples, not frames: 70001 stereo frames need 140002 values.
        const std::size_t count = test::kRoundTripFrames * fields.channels;
        const AudioFormat format{.frames = test::kRoundTripFrames,
                                 .sample_rate = fields.sample_rate,
                                 .channels = fields.channels,
                                 .bits = static_cast<std::uint16_t>(layout.bits),
                                 .container = Container::Wav,
                                 .is_float = layout.is_float};
        const Bytes fmt = layout.kind == FmtKind::Plain ? test::fmt_body(fields)
                                                        : test::fmt_extensible_body(fields);
        const auto path = dir / (layout.name + ".wav");
        if (layout.is_float) {
            const auto samples = test::known_floats(count);
            wav_with_tail(fmt, test::float_samples(samples)).write_to(path);
            // A fatal assertion inside expect_round_trip returns from that helper only, so the
            // loop still goes on to the remaining layouts.
            test::expect_round_trip(path, format, samples);
        } else {
            const auto samples = test::known_ints(count, layout.bits);
            // The slot size is passed apart from the significant bits: "16 bits in 24-bit slots"
            // packs 16-bit values into 24 / 8 = 3 bytes each.
            wav_with_tail(fmt, test::int_samples(samples, layout.bits, fields.container_bits / 8,
                                                 test::Order::Little))
                .write_to(path);
            test::expect_round_trip(path, format, samples);
        }
    }
}

TEST(WavReader, ReadsTheCanonicalHeader) {
    test::TempDir dir;
    const auto path = dir / "one.wav";
    const Bytes file = wav_with_tail(test::fmt_body({}), Bytes{}.le16(0x8000).le16(0x7FFF));
    // The canonical 44-byte header, then 4 bytes of data (and a trailing chunk the walk never
    // reads).
    ASSERT_EQ(file.size(), 44u + 4 + 16);
    file.write_to(path);
    auto reader = open_recording(path);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    EXPECT_EQ((*reader)->format(), (AudioFormat{.frames = 1,
                                                .sample_rate = 44100,
                                                .channels = 2,
                                                .bits = 16,
                                                .container = Container::Wav}));
    // The cast to a reference throws std::bad_cast if open_recording chose another kind of reader.
    EXPECT_EQ(dynamic_cast<WavReader&>(**reader).slot_bytes(), 2u);
    // Asks for far more than the single frame there is: the block comes back short, and only the
    // next read reports End, as a success rather than an error.
    auto block = (*reader)->read(1000);
    ASSERT_TRUE(block.has_value());
    ASSERT_NE(block->ints(), nullptr);
    EXPECT_EQ(*block->ints(), (std::vector<std::int32_t>{-32768, 32767}));
    auto end = (*reader)->read(1000);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->is_end());
}

TEST(WavReader, WalksChunksAsTheyCome) {
    struct Case {
        std::string name;
        Bytes file;
        AudioFormat format;
    };
    const Bytes data = Bytes{}.le16(1).le16(2).le16(3).le16(4).u8(9);  // 2 stereo frames + 1 byte
    const AudioFormat stereo16{.frames = 2, .sample_rate = 44100, .channels = 2, .bits = 16};
    // Each case breaks a naive walk. RIFF pads the 3-byte junk chunk to an even length, so the pad
    // must be skipped to find "fmt ". Keeping the earlier 1-channel "fmt " would give 9 / 2 = 4
    // mono frames instead of 9 / 4 = 2 stereo ones. With 0 valid bits the container's 24 count,
    // and 13 bytes at 6 a frame make 2 frames.
    std::vector<Case> cases{
        {"odd junk chunk before fmt",
         test::riff_file(Bytes{}
                             .append(test::riff_chunk("junk", Bytes{}.text("abc")))
                             .append(test::riff_chunk("fmt ", test::fmt_body({})))
                             .append(test::riff_chunk("data", data))),
         stereo16},
        {"later fmt replaces the earlier",
         test::riff_file(Bytes{}
                             .append(test::riff_chunk("fmt ", test::fmt_body({.channels = 1})))
                             .append(test::riff_chunk("fmt ", test::fmt_body({})))
                             .append(test::riff_chunk("data", data))),
         stereo16},
        {"fmt longer than 1024 bytes",
         test::riff_file(Bytes{}
                             .append(test::riff_chunk("fmt ", test::fmt_body({}).zeros(1500)))
                             .append(test::riff_chunk("data", data))),
         stereo16},
        {"extensible with 0 valid bits",
         test::riff_file(Bytes{}
                             .append(test::riff_chunk(
                                 "fmt ", test::fmt_extensible_body({.container_bits = 24})))
                             .append(test::riff_chunk("data", Bytes{}.zeros(13)))),
         {.frames = 2, .sample_rate = 44100, .channels = 2, .bits = 24}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path; the reader is local to the loop body, so it is gone before the
        // next case rewrites the file.
        const auto path = dir / "walk.wav";
        c.file.write_to(path);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        EXPECT_EQ((*reader)->format(), c.format);
    }
}

TEST(WavReader, ShiftsWideSlotsDownToTheirSignificantBits) {
    test::TempDir dir;
    const auto path = dir / "slots.wav";
    // 24 valid bits in 32-bit slots: the raw 32-bit values shifted right by 8, sign kept.
    const Bytes data = Bytes{}.le32(0x7FFFFF00).le32(0x80000000).le32(0xFFFFFF00).le32(0x00000100);
    wav_with_tail(test::fmt_extensible_body({.container_bits = 32, .valid_bits = 24}), data)
        .write_to(path);
    auto reader = open_recording(path);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    auto block = (*reader)->read(2);
    ASSERT_TRUE(block.has_value());
    ASSERT_NE(block->ints(), nullptr);
    // The shift must be arithmetic: 0x80000000 becomes -8388608 and 0xFFFFFF00 becomes -1, where a
    // shift that fills with zeros would give 8388608 and 16777215.
    EXPECT_EQ(*block->ints(), (std::vector<std::int32_t>{8388607, -8388608, -1, 1}));
}

TEST(WavReader, FailsOnlyWhenReadingPastTheRealEnd) {
    test::TempDir dir;
    const auto path = dir / "short.wav";
    // The data chunk promises 4 GiB of 24-bit stereo; the file holds 10 frames.
    Bytes file = test::riff_file(
        Bytes{}.append(test::riff_chunk("fmt ", test::fmt_body({.container_bits = 24}))));
    // The data header is written by hand because its size must disagree with the 20 samples of 3
    // bytes, 60 bytes in all, that follow it.
    file.text("data")
        .le32(0xFFFFFFFC)
        .append(test::int_samples(test::known_ints(20, 24), 24, 3, test::Order::Little));
    file.write_to(path);

    auto reader = open_recording(path);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    // The format repeats the header's promise, 4294967292 / 6 = 715827882 frames, while
    // frames_on_disk counts what is really there, 60 / 6 = 10.
    EXPECT_EQ((*reader)->format().frames, 0xFFFFFFFCu / 6);
    EXPECT_EQ((*reader)->frames_on_disk(), 10u);
    auto some = (*reader)->read(10);
    ASSERT_TRUE(some.has_value());
    // known_ints is deterministic, so calling it again yields the very samples written above.
    EXPECT_EQ(*some->ints(), test::known_ints(20, 24));
    // The count is of frames still ahead of the read position, not of the whole file.
    EXPECT_EQ((*reader)->frames_on_disk(), 0u);

    // Asking for everything the header promises must neither allocate for it nor succeed.
    const std::string ends_early = path.string() + ": damaged audio file: the file ends early";
    // This count times 6 bytes a frame doesn't fit in 64 bits. The header still promises frames
    // here, so running dry is an error and not End.
    auto rest = (*reader)->read(std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(rest.has_value());
    EXPECT_EQ(rest.error().message(), ends_early);

    // decode_range gets the path and starts again at frame 0, yet the 10 good frames don't make it
    // succeed: the whole call fails with the same message.
    auto decoded = decode_range(path, 0, std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(), ends_early);
}

}  // namespace
}  // namespace sondrel
