/*
 * Builds small WAV and AIFF files byte by byte and checks how open_recording answers them. The
 * helpers wrap a format chunk, sound or broken, in a file with a little silent audio, and
 * refusal_cases gathers such files in a table with the kind and text each must give. One test
 * writes every row to a temporary directory and opens it. The others cover system errors, links
 * and special files, paths that are not UTF-8, and check_format called directly with formats it
 * must accept.
 */
#include "core/audio/reader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/text.hpp"
#include "support/audio_bytes.hpp"
#include "support/non_regular_files.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::Bytes;
using test::WavFmtFields;

// Takes the fmt body as raw bytes, so a row can pass one that is too short or contradicts itself.
// The default 8 bytes of data are two frames of 16-bit stereo.
Bytes wav_with(const Bytes& fmt, std::uint32_t data_bytes = 8) {
    Bytes data;
    data.zeros(data_bytes);
    return test::riff_file(
        Bytes{}.append(test::riff_chunk("fmt ", fmt)).append(test::riff_chunk("data", data)));
}

// Rows name only the fields they change. The defaults alone make a WAV that opens at 44,100 Hz, as
// the symlink test below shows, so a refusal comes from the fields named.
Bytes plain_wav(WavFmtFields fields) {
    return wav_with(test::fmt_body(fields));
}
// The extensible body states valid bits and sub-format apart from the slot width, which lets rows
// set them against each other.
Bytes extensible_wav(WavFmtFields fields) {
    return wav_with(test::fmt_extensible_body(fields));
}

// Puts COMM before SSND. The form type is passed in because AIFC expects a compression type in
// COMM and AIFF does not.
Bytes aiff_with(std::string_view form, const Bytes& comm, std::uint32_t sound_bytes = 8) {
    Bytes sound;
    sound.zeros(sound_bytes);
    return test::form_file(form, Bytes{}
                                     .append(test::iff_chunk("COMM", comm))
                                     .append(test::iff_chunk("SSND", test::ssnd_body(sound))));
}

// Taking the array by reference keeps its length, so zero bytes inside the literal survive; a
// plain C string would end at the first one. N - 1 leaves out the terminator.
template <std::size_t N>
Bytes raw(const char (&text)[N]) {
    return Bytes{}.text(std::string_view(text, N - 1));
}

// `detail` is only the end of the message; expected_text adds the path and the prefix that goes
// with `kind`.
struct RefusalCase {
    std::string name;
    Bytes file;
    AudioError::Kind kind;
    std::string detail;
};

// Any kind but Damaged gets the "unsupported" wording, so rows may use only these two kinds. The
// pattern is picked at run time, hence fmt::runtime in place of a format string checked at compile
// time.
std::string expected_text(const std::filesystem::path& path, const RefusalCase& c) {
    const char* pattern = c.kind == AudioError::Kind::Damaged ? "{}: damaged audio file: {}"
                                                              : "{}: unsupported audio: {}";
    return fmt::format(fmt::runtime(pattern), display_path(path), c.detail);
}

// Every refusal of the reader, in the order the checks run; rows with several faults show which
// check comes first.
std::vector<RefusalCase> refusal_cases() {
    using K = AudioError::Kind;
    // A sound COMM of two channels, two frames, 16 bits at 44,100 Hz, for rows whose fault lies
    // elsewhere.
    const Bytes comm16 = test::comm_body(2, 2, 16, 44100);
    std::vector<RefusalCase> cases;
    auto add = [&](std::string name, Bytes file, K kind, std::string detail) {
        cases.push_back({std::move(name), std::move(file), kind, std::move(detail)});
    };

    // Recognising the file.
    add("eleven bytes", raw("RIFF\x04\x00\x00\x00WAV"), K::Damaged,
        "the file is too short to be audio");
    // The literal holds only its terminator, so this file has zero bytes. The row above has 11,
    // one short of the 12-byte header that RIFF and FORM files start with.
    add("empty", raw(""), K::Damaged, "the file is too short to be audio");
    add("RF64", raw("RF64\xff\xff\xff\xffWAVE"), K::Unsupported,
        "RF64/BW64 WAV files (over 4 GB) aren't supported yet");
    // The first four bytes decide: the form type is not even WAVE, yet the text is the one for
    // large WAV files.
    add("BW64 without WAVE", raw("BW64\x00\x00\x00\x00XXXX"), K::Unsupported,
        "RF64/BW64 WAV files (over 4 GB) aren't supported yet");
    // The literal is split because a hex escape takes in every hex digit after it: "\x00AVI "
    // would turn the A into part of the escape. The 8 of 8SVX below needs the same split.
    add("RIFF AVI",
        raw("RIFF\x04\x00\x00\x00"
            "AVI "),
        K::Unsupported, "not a WAV or AIFF file");
    add("FORM 8SVX",
        raw("FORM\x00\x00\x00\x04"
            "8SVX"),
        K::Unsupported, "not a WAV or AIFF file");
    // At 26 bytes it is long enough to pass the length check, so the content is what gets refused.
    add("text", raw("hello, world, this is text"), K::Unsupported, "not a WAV or AIFF file");

    // WAV chunk walk.
    add("WAVE header only", raw("RIFF\x04\x00\x00\x00WAVE"), K::Damaged, "missing audio data");
    // Only 6 of a chunk header's 8 bytes are there. That counts as the end of the chunks, not as a
    // file that ends early.
    add("chunk header cut short", raw("RIFF\x04\x00\x00\x00WAVEfmt \x10\x00"), K::Damaged,
        "missing audio data");
    add("only LIST after fmt",
        test::riff_file(Bytes{}
                            .append(test::riff_chunk("fmt ", test::fmt_body({})))
                            .append(test::riff_chunk("LIST", raw("INFOabcd")))),
        K::Damaged, "missing audio data");
    // The fmt chunk is in the file but comes after the data, and so counts as missing: order
    // matters.
    add("data before fmt",
        test::riff_file(Bytes{}
                            .append(test::riff_chunk("data", Bytes{}.zeros(4)))
                            .append(test::riff_chunk("fmt ", test::fmt_body({})))),
        K::Damaged, "missing fmt chunk");
    add("fmt of 14 bytes", wav_with(Bytes{}.zeros(14)), K::Damaged, "fmt chunk is too short");
    // Here the chunk header is whole and promises 16 bytes, but 6 follow. A cut body gets a
    // different text from the cut header above.
    add("fmt body cut by the end of file",
        Bytes{}.text("RIFF").le32(20).text("WAVE").text("fmt ").le32(16).zeros(6), K::Damaged,
        "the file ends early");
    // 24 bytes satisfy the 16 of a plain fmt chunk, but the tag 0xFFFE calls for the longer
    // extensible layout.
    add("extensible fmt of 24 bytes",
        wav_with(
            Bytes{}.le16(0xFFFE).le16(2).le32(44100).le32(0).le16(4).le16(16).le16(6).zeros(6)),
        K::Damaged, "extensible fmt chunk is too short");
    add("format 0x0055", plain_wav({.tag = 0x0055}), K::Unsupported,
        "compressed WAV (format 0x0055) isn't supported");
    // The format tag is judged before the slot width, or the text would speak of 4-bit samples.
    add("ADPCM with odd slots", plain_wav({.tag = 2, .container_bits = 4}), K::Unsupported,
        "compressed WAV (format 0x0002) isn't supported");
    // The text names the sub-format, not the 0xFFFE tag that wraps it.
    add("extensible sub-format 0x0002", extensible_wav({.container_bits = 16, .sub_format = 2}),
        K::Unsupported, "compressed WAV (format 0x0002) isn't supported");
    // 20 bits take up 3 bytes, times two channels is 6, so the block size agrees and only the slot
    // width is at fault.
    add("20-bit slots", plain_wav({.container_bits = 20, .block_align = 6}), K::Unsupported,
        "20-bit samples in 20-bit slots aren't supported");
    add("24 valid bits in 16-bit slots", extensible_wav({.container_bits = 16, .valid_bits = 24}),
        K::Unsupported, "24-bit samples in 16-bit slots aren't supported");

    // Format check, in its order.
    add("3 channels, 22050 Hz", plain_wav({.channels = 3, .sample_rate = 22050}), K::Unsupported,
        "3 channels (only mono and stereo are supported)");
    // A WAV with no channels is unsupported, whereas an AIFF with none is damaged, as a row below
    // shows.
    add("0 channels", plain_wav({.channels = 0, .block_align = 2}), K::Unsupported,
        "0 channels (only mono and stereo are supported)");
    // The rate is checked before the sample size, so the 8 bits go unmentioned.
    add("22050 Hz with 8 bits", plain_wav({.sample_rate = 22050, .container_bits = 8}),
        K::Unsupported, "22050 Hz is outside the supported 44.1\u2013192 kHz range");
    // One above the highest rate; the next row is one below the lowest. The format test at the end
    // accepts 44,100 and 192,000 themselves.
    add("192001 Hz", plain_wav({.sample_rate = 192001}), K::Unsupported,
        "192001 Hz is outside the supported 44.1\u2013192 kHz range");
    add("44099 Hz", plain_wav({.sample_rate = 44099}), K::Unsupported,
        "44099 Hz is outside the supported 44.1\u2013192 kHz range");
    add("64-bit float", plain_wav({.tag = 3, .container_bits = 64}), K::Unsupported,
        "64-bit float samples aren't supported");
    add("32-bit integer", plain_wav({.container_bits = 32}), K::Unsupported,
        "32-bit integer samples aren't supported (use 16/24-bit or 32-bit float)");
    add("8-bit at 48 kHz", plain_wav({.sample_rate = 48000, .container_bits = 8}), K::Unsupported,
        "8-bit samples aren't supported (use 16 or 24-bit)");
    // The valid bits are what count as the sample size, not the 16-bit slot around them.
    add("12 valid bits in 16-bit slots", extensible_wav({.container_bits = 16, .valid_bits = 12}),
        K::Unsupported, "12-bit samples aren't supported (use 16 or 24-bit)");

    // Slot widths and block size, after the format check.
    add("16 valid bits in 40-bit slots", extensible_wav({.container_bits = 40, .valid_bits = 16}),
        K::Unsupported, "16-bit samples in 40-bit slots aren't supported");
    add("24 valid bits in 40-bit slots", extensible_wav({.container_bits = 40, .valid_bits = 24}),
        K::Unsupported, "24-bit samples in 40-bit slots aren't supported");
    // 32-bit float is a supported format, so this passes the format check and fails only on the
    // slot width.
    add("float 32 valid bits in 64-bit slots",
        extensible_wav({.container_bits = 64, .valid_bits = 32, .sub_format = 3}), K::Unsupported,
        "32-bit samples in 64-bit slots aren't supported");
    // A 16-bit stereo frame is 2 × 2 = 4 bytes, so 6 contradicts the other fields and the file is
    // damaged, not unsupported.
    add("block align 6 for 16-bit stereo", plain_wav({.block_align = 6}), K::Damaged,
        "fmt chunk has an inconsistent block size");
    // The same wrong block size with a bad rate: the format check runs first, which also turns the
    // kind into Unsupported.
    add("block align mismatch at 22050 Hz", plain_wav({.sample_rate = 22050, .block_align = 6}),
        K::Unsupported, "22050 Hz is outside the supported 44.1\u2013192 kHz range");

    // AIFF chunk walk.
    add("FORM header only",
        raw("FORM\x00\x00\x00\x04"
            "AIFF"),
        K::Damaged, "missing COMM chunk");
    add("SSND without COMM",
        test::form_file("AIFF", test::iff_chunk("SSND", test::ssnd_body(Bytes{}.zeros(4)))),
        K::Damaged, "missing COMM chunk");
    add("COMM without SSND", test::form_file("AIFF", test::iff_chunk("COMM", comm16)), K::Damaged,
        "missing sound data");
    // SSND starts with two 4-byte fields, offset and block size, so 4 bytes cannot hold even
    // those.
    add("SSND of 4 bytes",
        test::form_file("AIFF", Bytes{}
                                    .append(test::iff_chunk("COMM", comm16))
                                    .append(test::iff_chunk("SSND", Bytes{}.zeros(4)))),
        K::Damaged, "missing sound data");
    // SSND comes first here, yet the text is about sound data, not COMM: an empty SSND doesn't
    // keep the COMM after it from being found.
    add("SSND of 0 bytes",
        test::form_file("AIFF", Bytes{}
                                    .append(test::iff_chunk("SSND", Bytes{}))
                                    .append(test::iff_chunk("COMM", comm16))),
        K::Damaged, "missing sound data");
    // The chunk promises the 8 bytes of its two fields but the file stops after 3, so the text
    // differs from that of an SSND declared too small.
    add("SSND fields cut by the end of file",
        Bytes{}
            .append(raw("FORM\x00\x00\x00\x20"
                        "AIFF"))
            .append(test::iff_chunk("COMM", comm16))
            .text("SSND")
            .be32(8)
            .zeros(3),
        K::Damaged, "the file ends early");
    // A COMM body needs 18 bytes: 2 for channels, 4 for frames, 2 for sample size and 10 for the
    // rate.
    add("COMM of 16 bytes", aiff_with("AIFF", Bytes{}.zeros(16)), K::Damaged,
        "COMM chunk is too short");
    add("COMM body cut by the end of file",
        Bytes{}
            .append(raw("FORM\x00\x00\x00\x20"
                        "AIFF"))
            .text("COMM")
            .be32(18)
            .zeros(10),
        K::Damaged, "the file ends early");
    add("COMM with 0 channels", aiff_with("AIFF", test::comm_body(0, 2, 16, 44100)), K::Damaged,
        "COMM chunk has invalid values");
    // The values are checked before the compression type, so fl32 is not reported.
    add("COMM with -2 channels and fl32",
        aiff_with("AIFC", test::comm_body(-2, 2, 16, 44100, "fl32")), K::Damaged,
        "COMM chunk has invalid values");
    add("COMM with sample size 0", aiff_with("AIFF", test::comm_body(2, 2, 0, 44100)), K::Damaged,
        "COMM chunk has invalid values");
    // A rate below 1 is an invalid value, not a non-integer rate like the 44,100.5 further down.
    add("COMM with rate 0.5", aiff_with("AIFF", test::comm_body(2, 2, 16, 0.5)), K::Damaged,
        "COMM chunk has invalid values");
    add("COMM with rate 0", aiff_with("AIFF", test::comm_body(2, 2, 16, 0)), K::Damaged,
        "COMM chunk has invalid values");
    // So high a rate counts as damage, while 22,050 Hz below is a believable rate that merely
    // isn't supported.
    add("COMM with rate 10000001", aiff_with("AIFF", test::comm_body(2, 2, 16, 10000001)),
        K::Damaged, "COMM chunk has invalid values");
    // An exponent of all ones marks infinity or NaN in an 80-bit float, so there is no rate to
    // convert.
    add("COMM with the largest exponent",
        aiff_with("AIFF", Bytes{}.be16(2).be32(2).be16(16).be16(0x7FFF).be64(0)), K::Damaged,
        "COMM chunk has invalid values");
    add("rate 44100.5", aiff_with("AIFF", test::comm_body(2, 2, 16, 44100.5)), K::Unsupported,
        "non-integer sample rate 44100.5 Hz");
    // Two faults: the fractional rate is reported ahead of the compression type.
    add("rate 44100.5 in AIFC fl32", aiff_with("AIFC", test::comm_body(2, 2, 16, 44100.5, "fl32")),
        K::Unsupported, "non-integer sample rate 44100.5 Hz");
    // Without a compression argument comm_body gives 18 bytes, enough for AIFF but with no room
    // for the type AIFC adds.
    add("AIFC COMM of 18 bytes", aiff_with("AIFC", test::comm_body(2, 2, 16, 44100)), K::Damaged,
        "AIFC COMM chunk lacks a compression type");
    // Compression is judged before the format check, which would have refused 32-bit integer
    // samples.
    add("AIFC fl32", aiff_with("AIFC", test::comm_body(2, 2, 32, 44100, "fl32")), K::Unsupported,
        "compressed AIFC (fl32) isn't supported");
    add("AIFC ima4", aiff_with("AIFC", test::comm_body(2, 2, 16, 44100, "ima4")), K::Unsupported,
        "compressed AIFC (ima4) isn't supported");
    // Each of the two invalid bytes is shown as one U+FFFD. The literal is split so that the b
    // isn't read as a further digit of \xfe.
    add("AIFC compression that is not UTF-8",
        aiff_with("AIFC", test::comm_body(2, 2, 16, 44100,
                                          "a\xff\xfe"
                                          "b")),
        K::Unsupported, "compressed AIFC (a\uFFFD\uFFFDb) isn't supported");
    add("AIFF 8-bit", aiff_with("AIFF", test::comm_body(2, 2, 8, 44100)), K::Unsupported,
        "8-bit samples aren't supported (use 16 or 24-bit)");
    add("AIFF 22050 Hz", aiff_with("AIFF", test::comm_body(1, 2, 16, 22050)), K::Unsupported,
        "22050 Hz is outside the supported 44.1\u2013192 kHz range");
    add("AIFF 3 channels", aiff_with("AIFF", test::comm_body(3, 2, 16, 44100)), K::Unsupported,
        "3 channels (only mono and stereo are supported)");
    add("AIFF 32-bit", aiff_with("AIFF", test::comm_body(2, 2, 32, 44100)), K::Unsupported,
        "32-bit integer samples aren't supported (use 16/24-bit or 32-bit float)");
    return cases;
}

// Kind and path are compared as well as the text, since callers can read them separately.
TEST(OpenRecording, RefusesEachFaultWithItsText) {
    test::TempDir dir;
    int index = 0;
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        // Files are numbered because the row names hold spaces and commas. The .bin ending is no
        // obstacle to reaching the checks on the content.
        const auto path = dir / fmt::format("case-{}.bin", index++);
        c.file.write_to(path);
        auto reader = open_recording(path);
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().kind(), c.kind);
        EXPECT_EQ(reader.error().path(), path);
        EXPECT_EQ(reader.error().message(), expected_text(path, c));
    }
}

TEST(OpenRecording, KeepsTheSystemsErrorText) {
    test::TempDir dir;
    const auto missing = dir / "missing.wav";
    auto reader = open_recording(missing);
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error().kind(), AudioError::Kind::Read);
    EXPECT_EQ(reader.error().io_error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(reader.error().message(),
              fmt::format("could not read {}: No such file or directory", display_path(missing)));

    // A directory keeps the system's own error, unlike the FIFO, device and socket in the next
    // test, which are reported as not being audio.
    auto folder = open_recording(dir.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message(),
              fmt::format("could not read {}: Is a directory", display_path(dir.path())));
}

TEST(OpenRecording, FollowsALinkToARecordingButRefusesWhatIsNoRegularFile) {
    test::TempDir dir;
    plain_wav({}).write_to(dir / "side.wav");
    std::filesystem::create_symlink(dir / "side.wav", dir / "link.wav");
    auto linked = open_recording(dir / "link.wav");
    ASSERT_TRUE(linked.has_value()) << linked.error().message();
    EXPECT_EQ(linked.value()->format().sample_rate, 44100u);

    // A FIFO without a writer: a plain open waits for one for ever. A socket or a terminal
    // cannot be opened as a file at all (ENXIO), yet it is no recording either.
    const auto fifo = dir / "fifo.wav";
    test::make_fifo(fifo);
    const auto socket = dir / "socket.wav";
    test::make_socket(socket);
    // /dev/zero never ends and would supply bytes for as long as something read it.
    std::vector<std::filesystem::path> paths = {fifo, "/dev/zero", socket};
    // Some environments have no /dev/tty, and there the row would fail with a "could not read"
    // error instead.
    if (std::filesystem::exists("/dev/tty")) paths.emplace_back("/dev/tty");
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.string());
        auto reader = test::call_beside_fifo(path, [&] { return open_recording(path); });
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().message(),
                  fmt::format("{}: unsupported audio: not a WAV or AIFF file", display_path(path)));
    }
}

TEST(OpenRecording, ShowsPathsThatAreNotUtf8Lossily) {
    test::TempDir dir;
    const auto path = dir / std::string("bad-\xff.wav");
    raw("nothing like audio").write_to(path);
    auto reader = open_recording(path);
    ASSERT_FALSE(reader.has_value());
    // The expected name is spelled out instead of built with display_path, so this checks the
    // conversion itself: the byte 0xFF becomes U+FFFD.
    EXPECT_EQ(reader.error().message(),
              fmt::format("{}/bad-\uFFFD.wav: unsupported audio: not a WAV or AIFF file",
                          dir.path().string()));
}

// Cancelling is tied to no file, so the text has neither path nor prefix.
TEST(AudioError, ShowsCancelled) {
    EXPECT_EQ(AudioError::cancelled().message(), "cancelled");
}

// x.wav need not exist: check_format judges the values it is given, and the path only appears in
// the message. The rows include both ends of the rate range and a recording of zero frames.
TEST(CheckFormat, AcceptsTheSupportedRange) {
    const std::filesystem::path path = "x.wav";
    for (AudioFormat f : std::vector<AudioFormat>{
             {.frames = 0, .sample_rate = 44100, .channels = 1, .bits = 16},
             {.frames = 9, .sample_rate = 192000, .channels = 2, .bits = 24},
             {.frames = 9, .sample_rate = 96000, .channels = 2, .bits = 32, .is_float = true},
             {.frames = 9,
             .sample_rate = 48000,
             .channels = 1,
             .bits = 24,
             .container = Container::Aiff},
         }) {
        SCOPED_TRACE(fmt::format("{} Hz {} ch {} bits", f.sample_rate, f.channels, f.bits));
        EXPECT_TRUE(check_format(path, f).has_value());
    }
    // 16 bits are fine as integers but not as float, so the sample size has to be judged together
    // with is_float.
    auto refused =
        check_format(path, {.sample_rate = 44100, .channels = 2, .bits = 16, .is_float = true});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "x.wav: unsupported audio: 16-bit float samples aren't supported");
}

}  // namespace
}  // namespace sondrel
