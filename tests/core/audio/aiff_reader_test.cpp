/*
 * Checks how AIFF and AIFC recordings are opened and read, using small files built byte by byte in
 * a temporary directory. Each test writes a form with a COMM chunk, which describes the sound, and
 * an SSND chunk, which holds it, then opens it through open_recording and compares the format and
 * the samples. The later tests make the two chunks disagree with each other or with the file's
 * real length, to pin which of them decides the frame count and when reading fails.
 */
#include "core/audio/aiff_reader.hpp"

#include <gtest/gtest.h>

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

// One way of storing samples. The same values both build the file and give the expected format,
// and `order` is also what the reader must report, so it has to agree with `compression`:
// little-endian for sowt, big-endian for the rest.
struct AiffLayout {
    std::string name;
    std::string_view form;
    std::string_view compression;  // empty for AIFF
    std::int16_t channels;
    std::int16_t bits;
    double sample_rate;
    test::Order order;
};

TEST(AiffReader, ReadsBackEveryLayout) {
    const std::vector<AiffLayout> layouts{
        {"AIFF 16-bit", "AIFF", "", 2, 16, 44100, test::Order::Big},
        {"AIFF 24-bit", "AIFF", "", 2, 24, 96000, test::Order::Big},
        {"AIFF 24-bit mono", "AIFF", "", 1, 24, 192000, test::Order::Big},
        {"AIFC NONE", "AIFC", "NONE", 2, 16, 48000, test::Order::Big},
        {"AIFC twos", "AIFC", "twos", 2, 24, 88200, test::Order::Big},
        {"AIFC sowt 16-bit", "AIFC", "sowt", 2, 16, 44100, test::Order::Little},
        {"AIFC sowt 24-bit", "AIFC", "sowt", 1, 24, 176400, test::Order::Little},
    };
    test::TempDir dir;
    for (const AiffLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto bits = static_cast<unsigned>(layout.bits);
        // The count is of single samples, interleaved, so it is frames times channels.
        const auto samples = test::known_ints(test::kRoundTripFrames * layout.channels, bits);
        const Bytes sound = test::int_samples(samples, bits, bits / 8, layout.order);
        const Bytes comm = test::comm_body(layout.channels, test::kRoundTripFrames, layout.bits,
                                           layout.sample_rate, layout.compression);
        const auto path = dir / (layout.name + ".aif");
        test::form_file(layout.form, Bytes{}
                                         .append(test::iff_chunk("COMM", comm))
                                         .append(test::iff_chunk("SSND", test::ssnd_body(sound))))
            .write_to(path);
        const AudioFormat format{.frames = test::kRoundTripFrames,
                                 .sample_rate = static_cast<std::uint32_t>(layout.sample_rate),
                                 .channels = static_cast<std::uint16_t>(layout.channels),
                                 .bits = layout.bits == 16 ? std::uint16_t{16} : std::uint16_t{24},
                                 .container = Container::Aiff};
        test::expect_round_trip(path, format, samples);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader.has_value());
        // The cast to a reference throws if open_recording picked another kind of reader, which
        // fails the test.
        EXPECT_EQ(dynamic_cast<AiffReader&>(**reader).little_endian(),
                  layout.order == test::Order::Little);
    }
}

// The chunks may come in any order, repeated or with others between. The last usable COMM and SSND
// count, so the reader cannot stop at the first pair it finds.
TEST(AiffReader, WalksEveryChunkToTheEnd) {
    struct Case {
        std::string name;
        Bytes chunks;
        std::vector<std::int32_t> first_frame;
    };
    const Bytes comm = test::comm_body(2, 1, 16, 44100);
    // The second sample has its top bit set, so it reads as -32768 only if the 16 bits are taken
    // as signed; 0x1234 read in the wrong byte order would be 0x3412.
    const Bytes sound = Bytes{}.be16(0x1234).be16(0x8000);
    const Bytes other_sound = Bytes{}.be16(7).be16(8);
    auto chunk = [](std::string_view id, const Bytes& body) { return test::iff_chunk(id, body); };
    // An SSND body opens with two 4-byte fields, offset and block size. The short ones here have 3
    // and 7 bytes, so they must neither replace a whole chunk nor lend their 0xFFFFFFFF as an
    // offset. "hello" has 5 bytes, an odd length, after which the walk must step over a pad byte
    // to find the next chunk.
    std::vector<Case> cases{
        {"SSND before COMM",
         Bytes{}.append(chunk("SSND", test::ssnd_body(sound))).append(chunk("COMM", comm)),
         {0x1234, -32768}},
        {"SSND offset of 4",
         Bytes{}.append(chunk("COMM", comm)).append(chunk("SSND", test::ssnd_body(sound, 4))),
         {0x1234, -32768}},
        {"odd chunk between",
         Bytes{}
             .append(chunk("COMM", comm))
             .append(chunk("ANNO", Bytes{}.text("hello")))
             .append(chunk("SSND", test::ssnd_body(sound))),
         {0x1234, -32768}},
        {"later SSND replaces the earlier",
         Bytes{}
             .append(chunk("SSND", test::ssnd_body(sound)))
             .append(chunk("COMM", comm))
             .append(chunk("SSND", test::ssnd_body(other_sound))),
         {7, 8}},
        {"later COMM replaces the earlier",
         Bytes{}
             .append(chunk("COMM", test::comm_body(1, 9, 24, 48000)))
             .append(chunk("SSND", test::ssnd_body(sound)))
             .append(chunk("COMM", comm)),
         {0x1234, -32768}},
        {"SSND too short for its fields is skipped",
         Bytes{}
             .append(chunk("COMM", comm))
             .append(chunk("SSND", test::ssnd_body(sound)))
             .append(chunk("SSND", Bytes{}.zeros(3))),
         {0x1234, -32768}},
        {"SSND too short before a whole one",
         Bytes{}
             .append(chunk("COMM", comm))
             .append(chunk("SSND", Bytes{}.be32(0xFFFFFFFF).zeros(3)))
             .append(chunk("SSND", test::ssnd_body(sound))),
         {0x1234, -32768}},
        {"COMM longer than 1024 bytes",
         Bytes{}
             .append(chunk("COMM", Bytes{}.append(comm).zeros(2001)))
             .append(chunk("SSND", test::ssnd_body(sound))),
         {0x1234, -32768}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "walk.aif";
        test::form_file("AIFF", c.chunks).write_to(path);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        EXPECT_EQ((*reader)->format(), (AudioFormat{.frames = 1,
                                                    .sample_rate = 44100,
                                                    .channels = 2,
                                                    .bits = 16,
                                                    .container = Container::Aiff}));
        // Asks for more than the single frame there is; the block holds just that frame.
        auto block = (*reader)->read(5);
        ASSERT_TRUE(block.has_value()) << block.error().message();
        ASSERT_NE(block->ints(), nullptr);
        EXPECT_EQ(*block->ints(), c.first_frame);
    }
}

TEST(AiffReader, NeverAllocatesForFramesTheFileDoesNotHold) {
    test::TempDir dir;
    const auto path = dir / "liar.aif";
    // COMM promises 2^32 - 1 frames of 24-bit stereo (24 GiB) and SSND as many bytes; the file
    // ends after 3 frames.
    const auto samples = test::known_ints(6, 24);
    // The SSND header is written by hand so that its length can be 0xFFFFFFFE while only 18 bytes
    // of sound follow.
    test::form_file(
        "AIFF", Bytes{}
                    .append(test::iff_chunk("COMM", test::comm_body(2, 0xFFFFFFFF, 24, 44100)))
                    .text("SSND")
                    .be32(0xFFFFFFFE)
                    .append(test::ssnd_body(test::int_samples(samples, 24, 3, test::Order::Big))))
        .write_to(path);
    auto reader = open_recording(path);
    ASSERT_TRUE(reader.has_value()) << reader.error().message();
    // The chunk's length less its 8 bytes of fields, at 6 bytes a frame, gives 715827881 frames.
    // That is below COMM's 4294967295, so the chunk sets the count.
    EXPECT_EQ((*reader)->format().frames, (0xFFFFFFFEu - 8) / 6);
    // What is really there: 6 samples of 3 bytes are 18 bytes, or 3 frames.
    EXPECT_EQ((*reader)->frames_on_disk(), 3u);

    const std::string ends_early = path.string() + ": damaged audio file: the file ends early";
    // The largest possible request must end in an error, not in an overflowing byte count, a huge
    // buffer or a silently shortened block.
    auto all = (*reader)->read(std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().message(), ends_early);

    auto decoded = decode_range(path, 1, 0xFFFFFFFF);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(), ends_early);

    // A range within the 3 frames present still decodes despite the false lengths. Its end is
    // exclusive: frames 1 and 2 in stereo make 4 samples.
    auto held = decode_range(path, 1, 3);
    ASSERT_TRUE(held.has_value()) << held.error().message();
    EXPECT_EQ(held->samples.size(), 4u);
}

// The frame count is the smaller of what COMM promises and what fits in the SSND chunk after its
// fields and offset. Where the file itself stops does not lower it; that shows up as an error on
// reading.
TEST(AiffReader, TakesNoMoreFramesThanTheSoundChunkHolds) {
    // 16-bit stereo: 4 bytes a frame.
    const Bytes two_frames = Bytes{}.be16(1).be16(2).be16(3).be16(4);
    // 24 bytes with its header, enough to supply the 3 frames COMM promises beyond the chunk's 2.
    // A reader that believed COMM would return the tag as sound.
    const Bytes tag = test::iff_chunk("ID3 ", Bytes{}.text("ID3").zeros(13));
    struct Case {
        std::string name;
        std::uint32_t comm_frames;
        Bytes ssnd;
        std::uint64_t frames;
        std::vector<std::int32_t> samples;  // empty: `error` instead
        // Follows the file's path in the whole message.
        std::string error;
    };
    // With an offset of 4, counting the skipped bytes as sound would give 12 / 4 = 3 frames
    // instead of 2. The partial frame leaves 10 bytes, and 10 / 4 rounds down to 2. An offset of
    // 64 lies beyond the whole chunk, so nothing is left, and a subtraction that wrapped round
    // would give a huge count. In the last case the header claims 8 + 20 bytes, room for 5 frames,
    // but only 2 follow.
    const std::vector<Case> cases{
        {"COMM promises more, a tag follows",
         5,
         test::iff_chunk("SSND", test::ssnd_body(two_frames)).append(tag),
         2,
         {1, 2, 3, 4},
         ""},
        {"with an offset",
         5,
         test::iff_chunk("SSND", test::ssnd_body(two_frames, 4)).append(tag),
         2,
         {1, 2, 3, 4},
         ""},
        {"a partial frame at the end",
         5,
         test::iff_chunk("SSND", test::ssnd_body(Bytes{}.append(two_frames).be16(9))).append(tag),
         2,
         {1, 2, 3, 4},
         ""},
        {"COMM promises fewer",
         1,
         test::iff_chunk("SSND", test::ssnd_body(two_frames)),
         1,
         {1, 2},
         ""},
        {"an offset past the chunk",
         5,
         test::iff_chunk("SSND", Bytes{}.be32(64).be32(0).append(two_frames)).append(tag),
         0,
         {},
         ""},
        {"the file ends inside the chunk",
         5,
         Bytes{}.text("SSND").be32(8 + 5 * 4).append(test::ssnd_body(two_frames)),
         5,
         {},
         ": damaged audio file: the file ends early"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "short.aif";
        test::form_file("AIFF", Bytes{}
                                    .append(test::iff_chunk(
                                        "COMM", test::comm_body(2, c.comm_frames, 16, 44100)))
                                    .append(c.ssnd))
            .write_to(path);
        auto reader = open_recording(path);
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        EXPECT_EQ((*reader)->format().frames, c.frames);
        auto block = (*reader)->read(100);
        if (!c.error.empty()) {
            ASSERT_FALSE(block.has_value());
            EXPECT_EQ(block.error().message(), path.string() + c.error);
            continue;
        }
        ASSERT_TRUE(block.has_value()) << block.error().message();
        // No samples and no error means a recording of zero frames, whose very first read already
        // reports the end.
        if (c.samples.empty()) {
            EXPECT_TRUE(block->is_end());
            continue;
        }
        ASSERT_NE(block->ints(), nullptr);
        EXPECT_EQ(*block->ints(), c.samples);
        // A further read must report the end and not run on into the tag behind the sound.
        auto end = (*reader)->read(100);
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->is_end());
    }
}

}  // namespace
}  // namespace sondrel
