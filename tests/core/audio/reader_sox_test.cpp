// Files made by sox, an independent implementation of these formats: what we decode must equal what
// sox itself decodes, and what sox can make that we refuse must be refused with the right text.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/audio/decode.hpp"
#include "core/audio/reader.hpp"
#include "core/util/text.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

// Repeatable sox output: no dither (-D), fixed random seed (-R).
void make_with_sox(const std::filesystem::path& path,
                   const std::vector<std::string>& format_options,
                   const std::string& channels = "2") {
    // sox reads its arguments by position: global options, the input (-n, none), the output's
    // format options, the output path, then effects. The format options must therefore come before
    // the path, or they would not describe the file being written.
    std::vector<std::string> argv{"sox", "-D", "-R", "-n"};
    argv.insert(argv.end(), format_options.begin(), format_options.end());
    // Synth makes 0.4 s of sound, so a 44,100 Hz stereo file holds 17,640 frames, or 35,280
    // samples.
    std::vector<std::string> tail{"-c",   channels, path.string(), "synth", "0.4",
                                  "sine", "440",    "whitenoise",  "gain",  "-3"};
    argv.insert(argv.end(), tail.begin(), tail.end());
    test::run_ok(argv);
}

// Has sox decode the file into headerless 32-bit little-endian floats, channels interleaved, by
// way of the scratch file `raw`. -D matters here too: dither would add noise that our decoder has
// no reason to match.
std::vector<float> sox_floats(const std::filesystem::path& path, const std::filesystem::path& raw) {
    test::run_ok({"sox", "-D", path.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-L",
                  raw.string()});
    const std::string bytes = test::read_file(raw);
    // Four bytes make one sample; the division drops a partial one at the end, and the copy below
    // takes its length from this count, so it stays inside both buffers.
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);  // little-endian host
    return floats;
}

// Each file is decoded twice, by sox and by decode_range, and the two sample arrays are compared
// as raw bytes.
TEST(ReaderWithSox, DecodesLikeSoxBitForBit) {
    struct Case {
        std::string name;
        std::string file_name;
        std::vector<std::string> options;
        std::string channels;
        AudioFormat format;  // frames left 0: checked against sox's count instead
    };
    // Rows that leave out container or is_float compare against the defaults of AudioFormat, so a
    // change to those defaults shows up here.
    const std::vector<Case> cases{
        {"WAV 16-bit",
         "a.wav",
         {"-b", "16", "-r", "44100"},
         "2",
         {.sample_rate = 44100, .channels = 2, .bits = 16}},
        {"WAV 16-bit mono",
         "b.wav",
         {"-b", "16", "-r", "48000"},
         "1",
         {.sample_rate = 48000, .channels = 1, .bits = 16}},
        {"WAV 24-bit (extensible)",
         "c.wav",
         {"-b", "24", "-r", "96000"},
         "2",
         {.sample_rate = 96000, .channels = 2, .bits = 24}},
        {"WAV 32-bit float",
         "d.wav",
         {"-e", "floating-point", "-b", "32", "-r", "44100"},
         "2",
         {.sample_rate = 44100, .channels = 2, .bits = 32, .is_float = true}},
        {"AIFF 16-bit",
         "e.aiff",
         {"-b", "16", "-r", "44100"},
         "2",
         {.sample_rate = 44100, .channels = 2, .bits = 16, .container = Container::Aiff}},
        {"AIFF 24-bit",
         "f.aiff",
         {"-b", "24", "-r", "192000"},
         "1",
         {.sample_rate = 192000, .channels = 1, .bits = 24, .container = Container::Aiff}},
        {"AIFC 16-bit",
         "g.aifc",
         {"-b", "16", "-r", "88200"},
         "2",
         {.sample_rate = 88200, .channels = 2, .bits = 16, .container = Container::Aiff}},
        {"AIFC 24-bit",
         "h.aifc",
         {"-b", "24", "-r", "44100"},
         "2",
         {.sample_rate = 44100, .channels = 2, .bits = 24, .container = Container::Aiff}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.file_name;
        make_with_sox(path, c.options, c.channels);
        // The scratch name is built from the row's own file name, so rows sharing the directory
        // don't overwrite each other.
        const std::vector<float> expected = sox_floats(path, dir / (c.file_name + ".f32"));
        // With no samples the byte comparison below would cover nothing and pass.
        ASSERT_FALSE(expected.empty());

        // The largest end asks for the whole recording without knowing its length; the range has
        // to be cut at the last frame.
        auto decoded = decode_range(path, 0, std::numeric_limits<std::uint64_t>::max());
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        AudioFormat format = c.format;
        // Samples count every channel, frames don't: 35,280 samples in stereo are 17,640 frames.
        format.frames = expected.size() / format.channels;
        EXPECT_EQ(decoded->format, format);
        // This has to stop the test on a mismatch, since memcmp would otherwise read past the
        // shorter array.
        ASSERT_EQ(decoded->samples.size(), expected.size());
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would differ here.
        EXPECT_EQ(std::memcmp(decoded->samples.data(), expected.data(), expected.size() * 4), 0);
    }
}

TEST(ReaderWithSox, RefusesWhatSoxMakesButWeDoNotRead) {
    struct Case {
        std::string name;
        std::string file_name;
        std::vector<std::string> options;
        std::string channels;
        std::string detail;
    };
    // The detail is the message after the path and its prefix. The fractional rate is tried as
    // AIFF because that format stores its rate as an 80-bit float, while a WAV header has only an
    // integer field for it.
    const std::vector<Case> cases{
        {"8-bit",
         "a.wav",
         {"-b", "8", "-e", "unsigned-integer", "-r", "48000"},
         "2",
         "8-bit samples aren't supported (use 16 or 24-bit)"},
        {"32-bit integer",
         "b.wav",
         {"-b", "32", "-e", "signed-integer", "-r", "44100"},
         "2",
         "32-bit integer samples aren't supported (use 16/24-bit or 32-bit float)"},
        {"64-bit float",
         "c.wav",
         {"-b", "64", "-e", "floating-point", "-r", "44100"},
         "2",
         "64-bit float samples aren't supported"},
        {"22,050 Hz",
         "d.wav",
         {"-b", "16", "-r", "22050"},
         "2",
         "22050 Hz is outside the supported 44.1\u2013192 kHz range"},
        {"3 channels",
         "e.wav",
         {"-b", "16", "-r", "44100"},
         "3",
         "3 channels (only mono and stereo are supported)"},
        {"MS ADPCM",
         "f.wav",
         {"-e", "ms-adpcm", "-r", "44100"},
         "2",
         "compressed WAV (format 0x0002) isn't supported"},
        {"IMA ADPCM",
         "g.wav",
         {"-e", "ima-adpcm", "-r", "44100"},
         "2",
         "compressed WAV (format 0x0011) isn't supported"},
        {"float AIFC",
         "h.aifc",
         {"-e", "floating-point", "-b", "32", "-r", "44100"},
         "2",
         "compressed AIFC (fl32) isn't supported"},
        {"44,100.5 Hz AIFF",
         "i.aiff",
         {"-b", "16", "-r", "44100.5"},
         "2",
         "non-integer sample rate 44100.5 Hz"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.file_name;
        make_with_sox(path, c.options, c.channels);
        // Only opening is tried: the refusal has to come here, before any samples are asked for.
        auto reader = open_recording(path);
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().message(),
                  fmt::format("{}: unsupported audio: {}", display_path(path), c.detail));
    }
}

}  // namespace
}  // namespace sondrel
