// The exact bytes of exported files: hashes taken from the writer before its conversion, worker
// order and verification were made faster. Any change to a written byte fails here, so speed work
// can never slip a difference into the files. The FLAC hashes hold for libFLAC 1.4.2's encoder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/export/export_driver.hpp"
#include "core/settings/config_keys.hpp"
#include "support/audio_bytes.hpp"
#include "support/export_fixture.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a over the whole file. The xor must come before the multiplication, or the results
// would no longer match the stored hashes. The stream iterator hands over raw bytes and skips no
// whitespace.
std::uint64_t fnv1a(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        // Without the cast, a byte from 0x80 up could be negative where char is signed and would
        // flip the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(*it);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

enum class Source { Int16, Int24, Float };

// A drifting sine with a little noise, deterministic, peaking near `peak`, long enough to cross
// read blocks.
test::Bytes recording_bytes(Source source, std::uint64_t frames, double peak) {
    // Samples are interleaved, left then right for each frame.
    std::vector<double> values;
    values.reserve(frames * 2);
    std::uint64_t state = 0x1234567ULL;
    for (std::uint64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            // A fixed start value and unsigned arithmetic that wraps at 64 bits give the same
            // noise on each run. The shift keeps the top 24 bits, which the next line divides by
            // 2^24 and moves into the range from -0.5 to just under 0.5.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = static_cast<double>(state >> 40) / 16777216.0 - 0.5;
            const double t = static_cast<double>(i) / 44100.0;
            // The channels carry 220 and 330 Hz, so swapping them would change the hashes. Sine
            // and noise add up to at most 0.95 of `peak`.
            values.push_back(peak * (0.9 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.1 * noise));
        }
    }
    if (source == Source::Float) {
        std::vector<float> floats(values.begin(), values.end());
        // Format tag 3 marks IEEE float samples in a WAV header.
        return test::wav_file({.tag = 3, .channels = 2, .container_bits = 32},
                              test::float_samples(floats));
    }
    const unsigned bits = source == Source::Int16 ? 16 : 24;
    // The largest positive sample: 32767 for 16 bits, 8388607 for 24. A value of 1.0 therefore
    // still fits.
    const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
    std::vector<std::int32_t> ints;
    ints.reserve(values.size());
    for (double v : values) ints.push_back(static_cast<std::int32_t>(std::lround(v * scale)));
    return test::wav_file({.channels = 2, .container_bits = static_cast<std::uint16_t>(bits)},
                          test::int_samples(ints, bits, bits / 8, test::Order::Little));
}

struct GoldenCase {
    const char* name;
    Source source;
    bool flac;
    bool normalize;
    bool true_peak;
    bool to_24_bit;
    // One for each track in the report's order, whichever worker finished first.
    std::uint64_t hashes[4];
};

// Tracks of unequal length, so the order the workers take them in differs from plan order. With
// `loaded`, the recordings carry their envelope as loading leaves it (the album peak then comes
// mostly from its window peaks).
Analysis uneven_analysis(const std::vector<fs::path>& paths, bool loaded) {
    Analysis analysis;
    for (const auto& path : paths) {
        ReviewRecording recording;
        recording.path = path;
        auto reader = open_recording(path);
        EXPECT_TRUE(reader.has_value());
        recording.format = (*reader)->format();
        // Both forms must lead to the same files, so the envelope may save time but not change the
        // gain.
        if (loaded) {
            auto envelope = file_envelope(**reader, [](std::uint64_t) { return true; });
            EXPECT_TRUE(envelope.has_value());
            recording.envelope = std::move(*envelope);
        }
        analysis.recordings.push_back(std::move(recording));
    }
    // Side A is cut into 30000 and 120000 frames, side B into 120000 and 19000. Side B also leaves
    // out the first 1000 and the last 10000 frames of its recording, so a wrong start or end
    // offset shows in the hashes.
    const std::uint64_t bounds[2][3] = {{0, 30000, 150000}, {1000, 121000, 140000}};
    for (std::size_t s = 0; s < 2; ++s) {
        SideAnalysis side = test::even_side(s == 0 ? "A" : "B", s, 150000, 2, 2 * s);
        for (std::size_t t = 0; t < 2; ++t) {
            // even_side has made two equal tracks; only their limits are moved, and the rest of
            // each track stays as built.
            side.tracks[t].start_frame = bounds[s][t];
            side.tracks[t].end_frame = bounds[s][t + 1];
        }
        analysis.sides.push_back(std::move(side));
    }
    return analysis;
}

// Each row is exported twice, from bare recordings and with envelopes loaded, and both runs are
// held to the same four hashes.
TEST(ExportGolden, WrittenFilesKeepTheirExactBytes) {
    const GoldenCase cases[] = {
        {"16-bit copy to FLAC",
         Source::Int16,
         true,
         false,
         false,
         false,
         {0xb03d3fedb4199634ULL, 0xba6470d9973a9f6cULL, 0x40ac77e976faccdfULL,
          0x7a00673f8d23e17dULL}},
        {"16-bit normalised to 24-bit FLAC",
         Source::Int16,
         true,
         true,
         false,
         true,
         {0xac2280bd0555fd00ULL, 0x44ff469809523f30ULL, 0xb29845c96238eaa9ULL,
          0x1692eb90ad1da793ULL}},
        {"16-bit normalised to 16-bit FLAC, true peak",
         Source::Int16,
         true,
         true,
         true,
         false,
         {0xd0a8d42342de4921ULL, 0xd832beb44da05703ULL, 0x41e00225c5877e6fULL,
          0x608d18355bcdedfULL}},
        {"24-bit normalised FLAC",
         Source::Int24,
         true,
         true,
         false,
         false,
         {0x45cd24e3805dba92ULL, 0xfb12edd641aeb6abULL, 0xcbf9efd7b350718fULL,
          0xa0e9c25ef4894f7eULL}},
        {"float to FLAC",
         Source::Float,
         true,
         false,
         false,
         false,
         {0x7da68001fcbdd939ULL, 0x5cfe605ed3bf5352ULL, 0x5202e4bdd1962924ULL,
          0xa2fdfe9705a14e15ULL}},
        {"float normalised FLAC",
         Source::Float,
         true,
         true,
         false,
         false,
         {0xaf8ed6249e0deeaaULL, 0xa5cdda57cdfcceafULL, 0xeee7134cbd14cd17ULL,
          0xccd10216a938ec56ULL}},
        {"float normalised WAV",
         Source::Float,
         false,
         true,
         false,
         false,
         {0xdef249a3ef42e392ULL, 0x6373dd923dffcf3cULL, 0xdfb5485fdbc78deaULL,
          0xf40877e065ad62edULL}},
        {"24-bit normalised WAV",
         Source::Int24,
         false,
         true,
         false,
         false,
         {0xb51a4243d1e2886ULL, 0xa47e88fdf5a4257dULL, 0xee11690258561669ULL,
          0x14b4ab7ee7686541ULL}},
        {"16-bit normalised WAV",
         Source::Int16,
         false,
         true,
         false,
         false,
         {0x5fe929df15610d34ULL, 0x37463d0c56d7d0cfULL, 0xc4f0433a2e448c7fULL,
          0xef0c7a6a4719bcecULL}},
        {"16-bit copy to WAV",
         Source::Int16,
         false,
         false,
         false,
         false,
         {0xa799b43f87f46daULL, 0x7fd72e123d28ea6cULL, 0xa43e8024317e0f54ULL,
          0x44dd8054a61c80e2ULL}},
    };
    for (const GoldenCase& row : cases) {
        for (bool loaded : {false, true}) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(loaded ? "envelope loaded" : "bare recordings");
            // A new folder for each run, since overwrite is off and the second run writes the same
            // names.
            test::TempDir dir;
            std::vector<fs::path> paths = {dir / "a.wav", dir / "b.wav"};
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // The recordings peak near 0.3 and 0.5, so the second one sets the gain for both.
                // A gain worked out per recording would change the normalised hashes of the first
                // side. The 150000 frames must match the side length in uneven_analysis.
                recording_bytes(row.source, 150000, 0.3 + 0.2 * static_cast<double>(i))
                    .write_to(paths[i]);
            }
            auto parsed = Template::parse(kDefaultOutputTemplate);
            ASSERT_TRUE(parsed.has_value());
            // Positional, in the order of the struct: the fifth to seventh values are normalize,
            // true_peak and to_24_bit, then overwrite off and no journal folder.
            ExportSettings settings{
                dir / "out",   std::move(*parsed), std::nullopt, row.flac, row.normalize,
                row.true_peak, row.to_24_bit,      false,        {}};
            test::RecordingSink sink;
            auto report = export_tracks(uneven_analysis(paths, loaded), test::two_side_release(),
                                        settings, sink);
            ASSERT_TRUE(report.has_value()) << report.error().message();
            ASSERT_EQ(report->tracks.size(), 4u);
            for (std::size_t t = 0; t < 4; ++t) {
                SCOPED_TRACE(report->tracks[t].path.string());
                // A mismatch prints the new hash in the form used by the table above.
                EXPECT_EQ(fnv1a(report->tracks[t].path), row.hashes[t])
                    << std::hex << "0x" << fnv1a(report->tracks[t].path);
            }
        }
    }
}

}  // namespace
}  // namespace sondrel
