/*
 * Writes real FLAC files and has outside tools judge them: sox makes the sources, flac decodes the
 * results, metaflac reads their metadata and md5sum hashes the source audio. Most cases build a
 * track job for a frame range, write it through test::write_track_file, where an empty string
 * means success, and then inspect the file. The last ones drive encode_flac and push_flac_samples
 * directly to reach their failures. The tools must be installed for the tests to pass.
 */
#include "core/export/flac_out.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/export/flac_blocks.hpp"
#include "core/util/assert.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/track_file.hpp"

namespace sondrel {
namespace {

// Splits tool output at newlines; a final newline does not add an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The MD5 of the source's own sample bytes for frames [start, start + count).
std::string source_md5(const test::TempDir& dir, const std::filesystem::path& source,
                       std::uint64_t start, std::uint64_t count) {
    // Headerless samples, so the hash covers audio alone. The "s" suffix makes sox count in
    // samples instead of seconds, and the second trim value is a length, not an end position.
    auto raw = dir / "range.raw";
    test::run_ok({"sox", source.string(), "-t", "raw", raw.string(), "trim",
                  std::to_string(start) + "s", std::to_string(count) + "s"});
    std::string out = test::run_ok({"md5sum", raw.string()});
    // md5sum prints 32 hex digits and then the file name.
    return out.substr(0, 32);
}

// A track copied unchanged from 16- and 24-bit recordings reads back in flac and metaflac as the
// same audio, with fixed 4,096-sample blocks and our own metadata.
TEST(FlacOut, CopiesTracksThatFlacAndMetaflacAccept) {
    test::TempDir dir;
    TagList tags = {{"TITLE", "One"},
                    {"ARTIST", "Band"},
                    {"TRACKNUMBER", "1"},
                    {"GENRE", "Rock"},
                    {"GENRE", "Pop"}};
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        auto source = dir / ("side" + std::to_string(bits) + ".wav");
        // -D turns off dither and -R keeps the noise repeatable. Half a second gives 22,050
        // frames, enough for the range 1000 to 11000 taken below.
        test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", std::to_string(bits),
                      source.string(), "synth", "0.5", "pinknoise", "vol", "0.5"});
        auto out = dir / ("track" + std::to_string(bits) + ".flac");
        TrackJob job = test::track_job(source, out, 1000, 11000, TrackFormat::Flac);
        auto blocks = write_flac_tags(tags, nullptr);
        ASSERT_TRUE(blocks);
        ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac, *blocks), "");

        // Decodes the whole file and checks the audio against the MD5 stored in its header.
        test::run_ok({"flac", "-t", "-s", out.string()});
        std::string shown =
            test::run_ok({"metaflac", "--show-min-blocksize", "--show-max-blocksize",
                          "--show-total-samples", "--show-bps", "--show-md5sum", out.string()});
        // The 10,000 frames make two blocks of 4,096 and a last one of 1,808. FLAC leaves the last
        // block out of the minimum, so both sizes read 4096. The stored MD5 is taken over the
        // unencoded samples, so it must equal the hash of the same range in the source.
        EXPECT_EQ(lines_of(shown),
                  (std::vector<std::string>{"4096", "4096", "10000", std::to_string(bits),
                                            source_md5(dir, source, 1000, 10000)}));

        std::vector<std::string> listed;
        for (const std::string& line :
             lines_of(test::run_ok({"metaflac", "--list", out.string()}))) {
            // Keeps just the lines that show block order, last flags and tags; lengths and other
            // details are left out of the comparison.
            if (line.starts_with("METADATA block") || line.starts_with("  type:") ||
                line.starts_with("  is last:") || line.starts_with("  vendor string:") ||
                line.starts_with("    comment[")) {
                listed.push_back(line);
            }
        }
        EXPECT_EQ(listed, (std::vector<std::string>{
                              "METADATA block #0", "  type: 0 (STREAMINFO)", "  is last: false",
                              "METADATA block #1", "  type: 4 (VORBIS_COMMENT)", "  is last: false",
                              "  vendor string: Sondrel 0.4.0", "    comment[0]: TITLE=One",
                              "    comment[1]: ARTIST=Band", "    comment[2]: TRACKNUMBER=1",
                              "    comment[3]: GENRE=Rock", "    comment[4]: GENRE=Pop",
                              "METADATA block #2", "  type: 1 (PADDING)", "  is last: true"}));
    }
}

// The audio after the metadata, whatever blocks precede it.
std::vector<std::uint8_t> audio_frames(const std::filesystem::path& flac) {
    std::vector<std::uint8_t> bytes = test::file_bytes(flac);
    // Starts after the 4-byte "fLaC" marker. Each step skips a 4-byte block header plus its 24-bit
    // big-endian length, so STREAMINFO with 34 bytes moves from 4 to 42.
    std::size_t at = 4;
    while (at + 4 <= bytes.size()) {
        bool last = (bytes[at] & 0x80) != 0;
        at += 4 + ((std::size_t{bytes[at + 1]} << 16) | (std::size_t{bytes[at + 2]} << 8) |
                   bytes[at + 3]);
        if (last) break;
    }
    // The clamp keeps the start inside the vector when a length points past the end of the file.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end()};
}

// Same library, same settings: our frames are the flac tool's at -5 with 4,096-sample blocks.
TEST(FlacOut, EncodesLikeTheFlacToolAtLevelFive) {
    test::TempDir dir;
    auto source = dir / "s.wav";
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source.string(),
                  "synth", "1", "pinknoise", "vol", "0.5"});
    test::run_ok(
        {"flac", "-s", "-5", "-b", "4096", source.string(), "-o", (dir / "tool.flac").string()});
    // Covers the whole second, since the flac tool encodes the complete source. Tags and padding
    // may differ between the two files, so just the audio frames and the STREAMINFO values are
    // compared.
    TrackJob job = test::track_job(source, dir / "ours.flac", 0, 44100, TrackFormat::Flac);
    ASSERT_EQ(
        test::write_track_file(job, TrackFormat::Flac, *write_flac_tags({{"TITLE", "x"}}, nullptr)),
        "");
    auto ours = audio_frames(dir / "ours.flac");
    // Two empty results would compare equal, so this makes sure there is audio to compare.
    EXPECT_GT(ours.size(), 10000u);
    EXPECT_TRUE(ours == audio_frames(dir / "tool.flac"));
    auto stream_values = [](const std::filesystem::path& flac) {
        std::vector<std::string> values;
        for (const std::string& line :
             lines_of(test::run_ok({"metaflac", "--list", "--block-number=0", flac.string()}))) {
            if (line.find("framesize") != std::string::npos ||
                line.find("blocksize") != std::string::npos ||
                line.find("MD5") != std::string::npos ||
                line.find("total samples") != std::string::npos) {
                values.push_back(line);
            }
        }
        return values;
    };
    auto ours_info = stream_values(dir / "ours.flac");
    // Minimum and maximum block size, minimum and maximum frame size, total samples and MD5. The
    // count catches a filter that matches nothing in both files.
    EXPECT_EQ(ours_info.size(), 6u);
    EXPECT_EQ(ours_info, stream_values(dir / "tool.flac"));
}

TEST(FlacOut, EncodesRatesOutsideTheStreamableSubset) {
    test::TempDir dir;
    auto source = dir / "odd.wav";
    // 96,001 Hz fits none of the forms a FLAC frame header has for a rate, so it can stand only in
    // STREAMINFO, and libFLAC refuses it while limited to the streamable subset. 0.2 seconds give
    // 19,200 whole frames.
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "96001", "-c", "1", "-b", "24", source.string(),
                  "synth", "0.2", "sine", "1000"});
    auto out = dir / "odd.flac";
    TrackJob job = test::track_job(source, out, 0, 19200, TrackFormat::Flac);
    ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac), "");
    test::run_ok({"flac", "-t", "-s", out.string()});
    EXPECT_EQ(trimmed(test::run_ok(
                  {"metaflac", "--show-sample-rate", "--show-total-samples", out.string()})),
              "96001\n19200");
}

TEST(FlacOut, FlagsOnlyTheLastMetadataBlock) {
    test::TempDir dir;
    struct Row {
        const char* name;
        std::vector<std::vector<std::uint8_t>> blocks;
        std::vector<std::uint8_t> flags;  // first byte of STREAMINFO and of each block written
    };
    const std::vector<std::uint8_t> comment =
        *flac_block(kFlacVorbisComment, vorbis_comment_body({}));
    const std::vector<std::uint8_t> padding = {
        kFlacPadding | 0x80, 0, 0, 2, 0, 0};  // flag given is ignored
    // Empty blocks are dropped, so they must not take the last flag with them: with nothing else
    // to write, STREAMINFO itself is last (0x80). In the third row the flag lands on the padding,
    // type 1 plus 0x80, giving 0x81.
    const Row rows[] = {
        {"no blocks", {}, {0x80}},
        {"only empty blocks", {{}, {}}, {0x80}},
        {"comment, empty, padding", {comment, {}, padding}, {0x00, 0x04, 0x81}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = dir / "s.wav";
        test::run_ok({"sox", "-D", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16",
                      source.string(), "synth", "0.1", "sine", "440"});
        auto out = dir / "t.flac";
        TrackJob job = test::track_job(source, out, 0, 4410, TrackFormat::Flac);
        ASSERT_EQ(test::write_track_file(job, TrackFormat::Flac, row.blocks), "");
        auto bytes = test::file_bytes(out);
        std::vector<std::uint8_t> flags = {bytes[4]};
        // The first block after STREAMINFO starts at 4 + 4 + 34 = 42. The loop reads as many
        // headers as the row expects, and the flac run below then checks that the audio really
        // begins after them.
        std::size_t at = 42;
        for (std::size_t i = 1; i < row.flags.size(); ++i) {
            flags.push_back(bytes[at]);
            at += 4 + ((std::size_t{bytes[at + 1]} << 16) | (std::size_t{bytes[at + 2]} << 8) |
                       bytes[at + 3]);
        }
        EXPECT_EQ(flags, row.flags);
        test::run_ok({"flac", "-t", "-s", out.string()});
    }
}

TEST(FlacOut, WritesTheSameBytesTwice) {
    test::TempDir dir;
    auto source = dir / "s.wav";
    test::run_ok({"sox", "-D", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", source.string(),
                  "synth", "0.3", "whitenoise", "vol", "0.3"});
    for (bool with_gain : {false, true}) {
        SCOPED_TRACE(with_gain);
        std::optional<double> gain = with_gain ? std::optional<double>(0.7) : std::nullopt;
        // The two jobs differ only in their output path, so any difference in the bytes would come
        // from the encoding or the gain step itself.
        TrackJob first =
            test::track_job(source, dir / "a.flac", 100, 14000, TrackFormat::Flac, gain, 3);
        TrackJob second =
            test::track_job(source, dir / "b.flac", 100, 14000, TrackFormat::Flac, gain, 3);
        ASSERT_EQ(test::write_track_file(first, TrackFormat::Flac), "");
        ASSERT_EQ(test::write_track_file(second, TrackFormat::Flac), "");
        EXPECT_EQ(test::file_bytes(dir / "a.flac"), test::file_bytes(dir / "b.flac"));
    }
}

TEST(FlacOut, ReportsAFullDisk) {
    // /dev/full accepts being opened but fails writes for lack of space. It already exists, hence
    // Truncate.
    auto writer = encode_flac("/dev/full", 44100, 2, 16, {}, ExistingFile::Truncate);
    ASSERT_TRUE(writer);  // the header is still in the buffer
    std::vector<std::int32_t> samples(2 * 65536);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int32_t>((i * 7919) % 20000) - 10000;
    auto pushed = push_flac_samples(*writer, SampleBlock{std::move(samples)});
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().message(), "No space left on device");
}

TEST(FlacOut, RefusesWhatTheEncoderRefuses) {
    test::TempDir dir;
    auto refused = encode_flac(dir / "x.flac", 44100, 2, 3, {});  // FLAC has no 3-bit samples
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "FLAC encoder: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE");
    // A refused format must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.flac"));

    // Here the file cannot be opened, so the message is the system's and not the encoder's.
    auto missing = encode_flac(dir / "no" / "x.flac", 44100, 2, 16, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

TEST(FlacOut, RefusesFloatSamples) {
    test::TempDir dir;
    auto writer = encode_flac(dir / "x.flac", 44100, 1, 24, {});
    ASSERT_TRUE(writer);
    // Float samples are a caller's mistake, so they raise an assertion instead of returning an
    // error like a full disk does.
    EXPECT_THROW((void)push_flac_samples(*writer, SampleBlock{std::vector<float>{0.5f}}),
                 InternalAssertion);
}

}  // namespace
}  // namespace sondrel
