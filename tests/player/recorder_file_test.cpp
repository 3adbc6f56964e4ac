/*
 * Records known signals into WAV files and checks the result byte by byte, then again through
 * open_recording and soxi. A typical test opens a fed input, starts its recorder on a path in a
 * temporary directory, pushes interleaved float blocks through the feed, and waits until the
 * recorder's status counts them as written. The wait is needed because a separate writer drains a
 * queue of blocks. Expected headers and samples are worked out here rather than taken from the
 * recorder, so both sides can't share a mistake. Size limits are tried through the recorder's own
 * data cap and, in a child process, through the system's file size limit.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "core/audio/reader.hpp"
#include "player/input_feed.hpp"
#include "player/writer_thread.hpp"
#include "recorder_fixture.hpp"
#include "support/bytes.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;

// A sine on the left, a ramp through and beyond full scale on the right.
std::vector<float> test_signal(std::size_t frames, std::uint16_t channels) {
    std::vector<float> out;
    for (std::size_t f = 0; f < frames; ++f) {
        out.push_back(static_cast<float>(
            0.9 * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(f) / 48000.0)));
        // The ramp runs from -1.2 towards +1.2, so about a sixth of it lies beyond full scale and
        // exercises clamping at both ends. A mono signal holds the sine alone.
        if (channels == 2)
            out.push_back(-1.2F + 2.4F * static_cast<float>(f) / static_cast<float>(frames));
    }
    return out;
}

// Written independently of the recorder: long double and llround, which rounds half away.
std::int32_t reference_sample(float x, unsigned bits) {
    long double full = std::ldexp(1.0L, static_cast<int>(bits) - 1);
    // Rounding comes first and clamping second. At 16 bits full is 32768: 1.0 rounds to 32768 and
    // is cut to 32767, while -1.2 rounds to -39322 and is cut to -32768.
    long long v = std::llround(static_cast<long double>(x) * full);
    return static_cast<std::int32_t>(
        std::clamp<long long>(v, static_cast<long long>(-full), static_cast<long long>(full) - 1));
}

// Pushes `signal` in random block sizes of 1 to 4096 frames, keeping the writer's queue short.
void push_in_random_blocks(InputFeed& feed, const Recorder& recorder, std::span<const float> signal,
                           std::uint16_t channels, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, 4096);
    std::size_t frames = signal.size() / channels;
    std::size_t at = 0;
    int blocks = 0;
    while (at < frames) {
        std::size_t n = std::min(size(random), frames - at);
        // Positions count frames but the span counts samples, hence the factor on both arguments;
        // without it a stereo block could split a frame.
        feed.push(signal.subspan(at * channels, n * channels));
        at += n;
        // Waiting at every 256th block for everything pushed so far bounds the backlog to 256 *
        // 4096 = 1,048,576 frames.
        if (++blocks % 256 == 0) test::wait_for_frames(recorder, at);
    }
    test::wait_for_frames(recorder, frames);
}

// Builds the header the recorder should write: 44 bytes with a plain format chunk at 16 bits, 68
// bytes with the extensible one at 24 bits. The else branch hard-codes 24, so only these two
// depths are valid arguments.
Bytes expected_header(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                      std::uint32_t data_bytes) {
    std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    Bytes head;
    // The RIFF size leaves out its own first eight bytes, which gives 44 - 8 = 36 and 68 - 8 = 60.
    // It counts the pad byte after odd-sized data, while the data chunk's own size does not.
    std::uint32_t riff = (bits == 16 ? 36 : 60) + data_bytes + (data_bytes & 1);
    head.text("RIFF").le32(riff).text("WAVE").text("fmt ");
    if (bits == 16) {
        head.le32(16).le16(1).le16(channels).le32(rate).le32(rate * align).le16(align).le16(16);
    } else {
        head.le32(40)
            .le16(0xFFFE)
            .le16(channels)
            .le32(rate)
            .le32(rate * align)
            .le16(align)
            .le16(24);
        // The extension holds 22 bytes: the valid bits, a speaker mask with one bit per channel,
        // and the 16-byte sub-format GUID whose leading 1 means PCM.
        head.le16(22).le16(24).le32(channels == 2 ? 3 : 1);
        head.le32(1).le16(0).le16(0x10).u8(0x80).u8(0).u8(0).u8(0xAA).u8(0).u8(0x38).u8(0x9B).u8(
            0x71);
    }
    head.text("data").le32(data_bytes);
    return head;
}

// Input and file have the same depth here, so dither is off and each sample can be compared
// exactly with the reference.
TEST(RecorderFile, WritesExactSamplesAndHeader) {
    struct Row {
        std::uint16_t channels;
        std::uint16_t bits;
        std::size_t frames;
    };
    for (const Row& row :
         {Row{2, 16, 100000}, Row{2, 24, 100000}, Row{1, 24, 33333}, Row{1, 16, 4097}}) {
        SCOPED_TRACE(testing::Message() << row.channels << " ch " << row.bits << " bit");
        test::TempDir dir;
        auto path = dir / "take.wav";
        auto input = open_fed_input(test::input_info(row.channels, row.bits), row.bits);
        ASSERT_FALSE(input.recorder.dither());
        ASSERT_TRUE(input.recorder.start(path));
        std::vector<float> signal = test_signal(row.frames, row.channels);
        push_in_random_blocks(input.feed, input.recorder, signal, row.channels, row.bits);
        auto finished = input.recorder.stop();
        ASSERT_TRUE(finished) << finished.error();
        EXPECT_EQ(finished->frames_written, row.frames);
        EXPECT_EQ(finished->overrun_frames, 0U);

        std::vector<std::uint8_t> bytes = test::file_bytes(path);
        // The mono 24-bit row gives 33333 * 3 = 99999 bytes. That odd size makes it the one row
        // that checks the pad byte.
        std::uint32_t data_bytes =
            static_cast<std::uint32_t>(row.frames * row.channels * row.bits / 8);
        Bytes head = expected_header(row.channels, row.bits, 48000, data_bytes);
        ASSERT_EQ(bytes.size(), head.size() + data_bytes + (data_bytes & 1));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head.size()),
                  head.data());
        if (data_bytes & 1) {
            EXPECT_EQ(bytes.back(), 0);
        }

        std::vector<std::int32_t> samples = test::pcm_samples(
            std::span(bytes).first(head.size() + data_bytes), head.size(), row.bits / 8);
        ASSERT_EQ(samples.size(), signal.size());
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // ASSERT ends the test at the first wrong sample; EXPECT could print a failure for
            // each of up to 200000 samples.
            ASSERT_EQ(samples[i], reference_sample(signal[i], row.bits)) << "sample " << i;
        }

        auto reader = open_recording(path);
        ASSERT_TRUE(reader) << reader.error().message();
        EXPECT_EQ((*reader)->format().frames, row.frames);
        EXPECT_EQ((*reader)->format().bits, row.bits);
        EXPECT_EQ((*reader)->format().channels, row.channels);
        EXPECT_EQ(test::run_ok({"soxi", "-s", path.string()}), std::to_string(row.frames) + "\n");
        EXPECT_EQ(test::run_ok({"soxi", "-b", path.string()}), std::to_string(row.bits) + "\n");
        EXPECT_EQ(test::run_ok({"soxi", "-c", path.string()}), std::to_string(row.channels) + "\n");
    }
}

// A 24-bit input recorded at 16 bits turns dither on. Both takes must still match byte for byte,
// so the dither noise has to be repeatable from one recording to the next.
TEST(RecorderFile, SameInputTwiceGivesTheSameBytesWithDither) {
    test::TempDir dir;
    std::vector<float> signal = test_signal(20000, 2);
    std::vector<std::vector<std::uint8_t>> files;
    for (int take = 0; take < 2; ++take) {
        auto path = dir / fmt::format("take{}.wav", take);
        auto input = open_fed_input(test::input_info(2, 24), 16);
        ASSERT_TRUE(input.recorder.dither());
        ASSERT_TRUE(input.recorder.start(path));
        // The seeds 7 and 8 cut the same signal into different blocks, so the dither must not
        // depend on where blocks begin or end.
        push_in_random_blocks(input.feed, input.recorder, signal, 2, 7 + take);
        ASSERT_TRUE(input.recorder.stop());
        files.push_back(test::file_bytes(path));
    }
    EXPECT_EQ(files[0], files[1]);
}

// Both caps come to the same 4,293,918,672 data bytes, at 4 and at 6 bytes a frame. That stays
// below 4,294,967,296, where a 32-bit size field would overflow.
TEST(RecorderFile, FrameCapsOfTheFullSizeLimit) {
    EXPECT_EQ(cap_frames(16, 2), 1'073'479'668U);
    EXPECT_EQ(cap_frames(24, 2), 715'653'112U);
}

// The cap falls inside the second 100-frame block, which must be cut to its first 66 frames.
// Frames dropped because the file is full must not be counted as overruns.
TEST(RecorderFile, StopsWritingAtTheSizeCapOnAWholeFrame) {
    test::TempDir dir;
    auto path = dir / "capped.wav";
    auto input = open_fed_input(test::input_info(2, 24), 24);
    input.recorder.set_data_cap_bytes(1000);  // 166 whole frames of 6 bytes
    ASSERT_TRUE(input.recorder.start(path));
    std::vector<float> block(2 * 100, 0.25F);
    for (int i = 0; i < 5; ++i) {
        input.feed.push(block);
        if (i == 1) test::wait_for_frames(input.recorder, 166);
    }
    // The later blocks still circulate; nothing more is written.
    for (int i = 0; i < 50 && input.recorder.status().overrun_frames == 0; ++i) {
        // The loop gives a wrongly counted overrun up to about 50 ms to appear, and ends early if
        // one does.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto finished = input.recorder.stop();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->full);
    EXPECT_EQ(finished->frames_written, 166U);
    EXPECT_EQ(finished->overrun_frames, 0U);
    auto reader = open_recording(path);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ((*reader)->format().frames, 166U);
    EXPECT_EQ(std::filesystem::file_size(path), 68U + 996U);
}

TEST(RecorderFile, CopyTakenWhileRecordingParsesWithWholeFrames) {
    test::TempDir dir;
    auto path = dir / "live.wav";
    auto input = open_fed_input(test::input_info(2, 16), 16);
    ASSERT_TRUE(input.recorder.start(path));
    std::vector<float> block(2 * 4800, 0.1F);
    input.feed.push(block);
    test::wait_for_frames(input.recorder, 4800);
    // The header's sizes are not rewritten with each block, so the test lets more than a second
    // pass before pushing the block that should bring them up to date.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    input.feed.push(block);  // the header is refreshed with this block
    test::wait_for_frames(input.recorder, 9600);
    // The data goes out first, then the header's sizes: wait for both.
    const auto data_size_field = [&] {
        std::vector<std::uint8_t> bytes = test::file_bytes(path);
        if (bytes.size() < 44) return 0U;
        // Bytes 40 to 43 hold the data size in the 44-byte header. The top byte is widened to
        // unsigned before its shift, because shifting a promoted int by 24 could reach the sign
        // bit; it also makes both returns the same type, as the lambda needs.
        return bytes[40] | bytes[41] << 8 | bytes[42] << 16 | std::uint32_t{bytes[43]} << 24;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Copying before both conditions hold could catch new audio under an old size field, and the
    // copy would then show fewer than 9600 frames.
    while (std::filesystem::file_size(path) != 44 + 9600 * 4 || data_size_field() != 9600 * 4) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto copy = dir / "copy.wav";
    std::filesystem::copy_file(path, copy);
    auto reader = open_recording(copy);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ((*reader)->format().frames, 9600U);
    EXPECT_EQ(test::run_ok({"soxi", "-s", copy.string()}), "9600\n");
    ASSERT_TRUE(input.recorder.stop());
}

// The child limits the size of the files it writes, as a full disk would.
std::string record_under_file_size_limit(const std::filesystem::path& path, rlim_t limit,
                                         std::uint16_t channels, std::uint16_t bits) {
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error that the recorder can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap{limit, limit};
    // The limit applies to the whole process and, with the hard limit lowered too, can't be raised
    // again without privileges. This function must therefore run in a child.
    setrlimit(RLIMIT_FSIZE, &cap);
    auto input = open_fed_input(test::input_info(channels, bits), bits);
    if (auto started = input.recorder.start(path); !started) return "start: " + started.error();
    std::vector<float> block(std::size_t{channels} * 4096, 0.3F);
    std::string status_error;
    // The writer fails some time after a push, so the loop keeps feeding until the status shows an
    // error. The 2000 rounds bound the wait if none appears.
    for (int i = 0; i < 2000 && status_error.empty(); ++i) {
        input.feed.push(block);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        status_error = input.recorder.status().error.value_or("");
    }
    auto finished = input.recorder.stop();
    // The outcome travels back as text, so the parent can check it with its own expectations.
    return "status: " + status_error + "\nstop: " + (finished ? "ok" : finished.error());
}

TEST(RecorderFile, DiskFullKeepsAFileThatParses) {
    struct Row {
        std::uint16_t channels;
        std::uint16_t bits;
        rlim_t limit;
        std::uint64_t frames;  // whole frames that fit after the header
    };
    // The mono 24-bit rows probe the pad byte. At limit 100001 exactly 33311 frames fit after the
    // header, but their 99933 bytes are odd and the pad would need byte 100002, so one frame is
    // given up. At 100002 the pad fits and all 33311 stay. At 100000 only 33310 fit, an even size
    // without a pad.
    for (const Row& row :
         {Row{2, 16, 100001, (100001 - 44) / 4}, Row{1, 24, 100001, (100001 - 68) / 3 - 1},
          Row{1, 24, 100000, (100000 - 68) / 3}, Row{1, 24, 100002, (100002 - 68) / 3}}) {
        SCOPED_TRACE(testing::Message()
                     << row.channels << " ch " << row.bits << " bit, limit " << row.limit);
        test::TempDir dir;
        auto path = dir / "full.wav";
        std::string text = test::run_in_child(
            [&] { return record_under_file_size_limit(path, row.limit, row.channels, row.bits); });
        EXPECT_EQ(text,
                  "status: couldn't write the recording: File too large\n"
                  "stop: couldn't write the recording: File too large");
        auto reader = open_recording(path);
        ASSERT_TRUE(reader) << reader.error().message();
        EXPECT_EQ((*reader)->format().frames, row.frames);
        std::uint64_t data = row.frames * row.channels * row.bits / 8;
        std::uint64_t head = row.bits == 16 ? 44 : 68;
        EXPECT_EQ(std::filesystem::file_size(path), head + data + (data & 1));
        std::vector<std::uint8_t> bytes = test::file_bytes(path);
        // The data size is the last field of either header, so it sits in the four bytes just
        // before the audio.
        std::uint32_t data_size = bytes[head - 4] | bytes[head - 3] << 8 | bytes[head - 2] << 16 |
                                  std::uint32_t{bytes[head - 1]} << 24;
        EXPECT_EQ(data_size, data);
        EXPECT_EQ(test::run_ok({"soxi", "-s", path.string()}), std::to_string(row.frames) + "\n");
    }
}

// Ten bytes can't hold the 44-byte header, so start itself must fail and leave no stub behind.
TEST(RecorderFile, StartThatCannotWriteTheHeaderRemovesTheFile) {
    test::TempDir dir;
    auto path = dir / "tiny.wav";
    std::string text =
        test::run_in_child([&] { return record_under_file_size_limit(path, 10, 2, 16); });
    EXPECT_EQ(text, "start: can't write " + path.string() + ": File too large");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace sondrel
