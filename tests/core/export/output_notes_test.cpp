/*
 * Checks the text that describes an export's output formats and the list of bit depths that were
 * dithered. Each row pairs source formats with written tracks, builds a fresh analysis and report
 * from them, and passes these to both functions. Tracks with the same output share one text.
 */
#include "core/export/output_notes.hpp"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

AudioFormat format_of(std::uint32_t rate, std::uint16_t bits, bool is_float) {
    AudioFormat format;
    format.frames = 1000;
    format.sample_rate = rate;
    format.channels = 2;
    format.bits = bits;
    format.is_float = is_float;
    return format;
}

WrittenTrack written(std::size_t recording, std::uint16_t bits, bool is_float, bool dithered) {
    WrittenTrack track;
    // An index into the analysis's recordings, which supply the sample rate and the source depth
    // for the text.
    track.recording = recording;
    track.output_bits = bits;
    track.float_output = is_float;
    track.dithered = dithered;
    return track;
}

TEST(OutputNotes, DescribesEachOutputFormatOnceWithItsSource) {
    struct Row {
        const char* name;
        std::vector<AudioFormat> sources;
        std::vector<WrittenTrack> tracks;
        bool flac;
        std::vector<std::string> texts;
        std::vector<std::uint16_t> dithered;
    };
    // Texts follow the order in which formats first appear: in the last row tracks one and three
    // share the 24-bit / 48 kHz text, and track two adds the second. Its first track is not
    // dithered, so the depths 16 and 24 come from the other two. A source is named only where the
    // output differs from it, as when 16 bits become 24.
    const Row rows[] = {
        {"copied",
         {format_of(44100, 16, false), format_of(44100, 16, false)},
         {written(0, 16, false, false), written(1, 16, false, false), written(1, 16, false, false)},
         true,
         {"FLAC 16-bit / 44.1 kHz stereo"},
         {}},
        {"widened by the gain",
         {format_of(44100, 16, false)},
         {written(0, 24, false, true)},
         true,
         {"FLAC 24-bit / 44.1 kHz stereo (from 16-bit)"},
         {24}},
        {"gain kept at 16 bits",
         {format_of(44100, 16, false)},
         {written(0, 16, false, true)},
         false,
         {"WAV 16-bit / 44.1 kHz stereo"},
         {16}},
        {"float to FLAC",
         {format_of(96000, 32, true)},
         {written(0, 24, false, true)},
         true,
         {"FLAC 24-bit / 96 kHz stereo (from WAV 32-bit float / 96 kHz stereo; FLAC has no float)"},
         {24}},
        {"two rates",
         {format_of(48000, 24, false), format_of(44100, 16, false)},
         {written(0, 24, false, false), written(1, 16, false, true), written(0, 24, false, true)},
         true,
         {"FLAC 24-bit / 48 kHz stereo", "FLAC 16-bit / 44.1 kHz stereo"},
         {16, 24}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Analysis analysis;
        for (const auto& format : row.sources)
            analysis.recordings.push_back({"r.wav", {}, {}, format});
        WriteReport report;
        report.tracks = row.tracks;
        EXPECT_EQ(describe_output_format(report, analysis, row.flac), row.texts);
        EXPECT_EQ(source_bit_depths(report), row.dithered);
    }
}

}  // namespace
}  // namespace sondrel
