/*
 * Checks how a track's conversion is picked and how its samples are scaled, dithered, clamped and
 * read out in blocks. Converting advances the generator state the caller passes in, so the tests
 * compare the state left behind as well as the samples: a wrong state would change the noise of
 * whatever comes next. plain_conversion gives the expected results for the faster kernels and for
 * whole tracks. The track source tests write small WAV files into a temporary directory, open a
 * range of frames with open_track_source and call read_track_samples until a block says is_end.
 */
#include "core/export/samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/export/dither.hpp"
#include "core/util/assert.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace samples_test {

// Widens the samples because int_samples is given 32-bit values, then stores each in two
// little-endian bytes. The file name is fixed, so two calls on one directory use the same path.
std::filesystem::path int16_wav(const test::TempDir& dir, std::uint16_t channels,
                                const std::vector<std::int16_t>& samples) {
    const std::vector<std::int32_t> wide(samples.begin(), samples.end());
    auto path = dir / "int16.wav";
    test::wav_file({.channels = channels}, test::int_samples(wide, 16, 2, test::Order::Little))
        .write_to(path);
    return path;
}

// Tag 3 is the WAV format code for IEEE floats, which need the 32-bit container. The name differs
// from the one int16_wav uses, so a test can hold both files in one directory.
std::filesystem::path float_wav(const test::TempDir& dir, std::uint16_t channels,
                                const std::vector<float>& samples) {
    auto path = dir / "float.wav";
    test::wav_file({.tag = 3, .channels = channels, .container_bits = 32},
                   test::float_samples(samples))
        .write_to(path);
    return path;
}

AudioFormat int_format(std::uint16_t bits) {
    return {1000, 44100, 2, bits, Container::Wav, false};
}
AudioFormat float_format() {
    return {1000, 44100, 2, 32, Container::Wav, true};
}

// The factor joins the gain with the change of scale: 16 to 24 bits multiplies by 256, so a gain
// of 2.0 gives 512.0, and floats to 24 bits multiply by 8388608, so 0.5 gives 4194304.0.
TEST(TrackConversion, ChoosesKindWidthAndFactor) {
    struct Row {
        const char* name;
        AudioFormat source;
        TrackFormat format;
        To24Bit to_24;
        std::optional<double> gain;
        TrackOutput output;
    };
    // Asking for 24 bits widens a 16-bit source when there is a gain; without one the samples are
    // copied at 16 bits. Floats going to FLAC become 24-bit integers whatever To24Bit says, while
    // in WAV they stay floats and the conversion's bit count is 0.
    const Row rows[] = {
        {"16-bit to 24 with gain",
         int_format(16),
         TrackFormat::Flac,
         To24Bit::On,
         2.0,
         {{ConversionKind::ToInteger, 24, 512.0}, 24, false}},
        {"16-bit to 24 without gain",
         int_format(16),
         TrackFormat::Wav,
         To24Bit::On,
         std::nullopt,
         {{ConversionKind::Copy, 16, 1.0}, 16, false}},
        {"16-bit with gain",
         int_format(16),
         TrackFormat::Wav,
         To24Bit::Off,
         0.5,
         {{ConversionKind::ToInteger, 16, 0.5}, 16, false}},
        {"24-bit with gain, to 24 on",
         int_format(24),
         TrackFormat::Flac,
         To24Bit::On,
         0.5,
         {{ConversionKind::ToInteger, 24, 0.5}, 24, false}},
        {"24-bit copy",
         int_format(24),
         TrackFormat::Flac,
         To24Bit::Off,
         std::nullopt,
         {{ConversionKind::Copy, 24, 1.0}, 24, false}},
        {"float to FLAC with gain",
         float_format(),
         TrackFormat::Flac,
         To24Bit::Off,
         0.5,
         {{ConversionKind::ToInteger, 24, 4194304.0}, 24, false}},
        {"float to FLAC",
         float_format(),
         TrackFormat::Flac,
         To24Bit::On,
         std::nullopt,
         {{ConversionKind::ToInteger, 24, 8388608.0}, 24, false}},
        {"float to WAV with gain",
         float_format(),
         TrackFormat::Wav,
         To24Bit::Off,
         1.5,
         {{ConversionKind::FloatGain, 0, 1.5}, 32, true}},
        {"float to WAV",
         float_format(),
         TrackFormat::Wav,
         To24Bit::Off,
         std::nullopt,
         {{ConversionKind::Copy, 0, 1.0}, 32, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(track_conversion(row.source, row.format, row.to_24, row.gain), row.output);
    }
}

TEST(ConvertSamples, DithersWithinOneStepAndRepeatsPerSeed) {
    // The inputs run from -1000 to 999, so three times them stays far inside the 16-bit limits and
    // no clamping can hide or add to the error.
    std::vector<std::int32_t> in(10000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int32_t>(i % 2000) - 1000;
    // The state is taken by value, so each call starts from the seed it is given although
    // convert_samples advances its copy.
    auto convert = [&](std::uint64_t state) {
        std::vector<std::int32_t> out(in.size());
        convert_samples(in, out, 3.0, state, -32768.0, 32767.0);
        return out;
    };
    auto first = convert(5);
    EXPECT_EQ(first, convert(5));
    EXPECT_NE(first, convert(6));
    double sum = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The factor is a whole number, so the product has no fraction and the difference is the
        // rounded noise alone: -1, 0 or 1.
        double error = first[i] - 3.0 * in[i];
        ASSERT_LE(std::fabs(error), 1.0) << i;  // triangular noise of +-1 step, then whole numbers
        sum += error;
    }
    // The noise must not shift the level. A rounded error is nonzero for about a quarter of the
    // samples, a standard deviation of 0.5, so the mean of 10,000 strays by about 0.005 and the
    // limit leaves ten times that.
    EXPECT_LT(std::fabs(sum / static_cast<double>(in.size())), 0.05);
}

// Worked out by hand from the dither recipe: xorshift64* stepped twice per sample, each output's
// top 53 bits as a fraction minus one half, the two summed onto factor × sample, rounded half away
// from zero, clamped. The state is the one the first track starts from (seed 1).
TEST(ConvertSamples, MatchesSamplesWorkedOutByHand) {
    constexpr std::uint64_t kTrackOne = kDitherConstant ^ 1;
    struct Row {
        const char* what;
        double factor;
        std::vector<std::int32_t> in;
        std::vector<std::int32_t> out;
        // The state depends on how many samples were converted and not on their values or the
        // factor: the two rows with a single sample end on the same one.
        std::uint64_t state_after;
    };
    // The first sample's dither is -0.7934048257828422, so these factors put it exactly on ±2.5.
    const std::vector<Row> rows = {
        {"halves of a step",
         0.5,
         {0, 1, 2, 3, -3, -1001},
         {-1, 0, 1, 2, -1, -501},
         0x9ec5a9eb0ac81809},
        {"16 to 24 bits, clamped",
         256.0,
         {-32768, 32767, 1, -1},
         {-8388608, 8388352, 256, -256},
         0x5fcfd99e554e2b79},
        {"exactly 2.5 rounds up", 3.2934048257828423, {1}, {3}, 0x5834924757543952},
        {"exactly -2.5 rounds down", -1.7065951742171577, {1}, {-3}, 0x5834924757543952},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts again from the same state, so the first sample of every row meets the
        // same dither.
        std::uint64_t state = kTrackOne;
        std::vector<std::int32_t> out(row.in.size());
        // All rows use the 24-bit limits. In the second row -32768 × 256 is already the minimum,
        // and the first dither of about -0.79 would round it to -8388609 without the clamp.
        convert_samples(row.in, out, row.factor, state, -8388608.0, 8388607.0);
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(state, row.state_after);
    }

    std::uint64_t state = kTrackOne;
    // Floats take the same noise as the integers above: 0.5 becomes 4194304 - 0.79, which rounds
    // to 4194303, and 1e-6 becomes about 8.39 before its noise and ends as 8.
    const std::vector<float> in = {0.5f, -0.25f, 1e-6f, -1.0f, 1.0f};
    std::vector<std::int32_t> out(in.size());
    convert_samples(in, out, 8388608.0, state, -8388608.0, 8388607.0);
    EXPECT_EQ(out, (std::vector<std::int32_t>{4194303, -2097152, 8, -8388608, 8388607}));
    EXPECT_EQ(state, 0xe9ca82a5596a5758u);
}

// The conversion as one plain pass with the library's rounding: what the files were always made
// of. The faster conversion must give every sample and the final generator state exactly.
template <typename Sample>
std::vector<std::int32_t> plain_conversion(const std::vector<Sample>& in, double factor,
                                           std::uint64_t& state, double min, double max) {
    // One xorshift64* step. The multiplication shapes the output and is not kept in the state. A
    // state of 0 would stay 0 through every shift, so callers must start from another value.
    auto next = [&] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    };
    std::vector<std::int32_t> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The top 53 bits fill a double's precision exactly and give a fraction from 0 up to but
        // not including 1, so each draw lies in [-0.5, 0.5) and two together in [-1, 1), with
        // values near 0 the likeliest.
        const double u1 = static_cast<double>(next() >> 11) * 0x1p-53 - 0.5;
        const double u2 = static_cast<double>(next() >> 11) * 0x1p-53 - 0.5;
        // The two draws are summed before the sample is added. Floating-point addition depends on
        // grouping, and a different last bit could tip a value lying on a half to the other side.
        double r = std::round((u2 + u1) + factor * static_cast<double>(in[i]));
        // Both comparisons are false for NaN, so it passes through unclamped, while infinities and
        // huge values are brought into range. Clamping has to come before the cast, because
        // converting a double that int32 cannot hold is undefined.
        r = r < min ? min : r;
        r = r > max ? max : r;
        // NaN is the one value that differs from itself, so this turns it into 0 instead of
        // casting it.
        out[i] = r == r ? static_cast<std::int32_t>(r) : 0;
    }
    return out;
}

// Both paths on the same inputs: the vector one where this processor has it, the portable one
// everywhere.
std::vector<KernelPath> conversion_paths() {
    std::vector<KernelPath> paths = {KernelPath::Portable};
    // Running AVX2 instructions on a processor without them would end the whole test program, so
    // the path is listed after asking.
    if (avx2_available()) paths.push_back(KernelPath::Avx2);
    return paths;
}

TEST(ConvertSamples, MatchesOnePlainPassAtEveryLength) {
    std::mt19937_64 random(3);
    const float inf = std::numeric_limits<float>::infinity();
    // Besides empty and single-sample input, the lengths sit on powers of two and just beside
    // them: 1087 is 1024 + 63 and 131075 is 131072 + 3, so a kernel working in groups meets full
    // groups as well as leftovers.
    for (std::size_t length :
         {0u, 1u, 1023u, 1024u, 1025u, 1027u, 1087u, 1088u, 2047u, 2048u, 2051u, 4099u, 8192u,
          131072u, 131075u}) {
        SCOPED_TRACE(length);
        std::vector<std::int32_t> ints(length);
        std::vector<float> floats(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Covers the 24-bit range, -8388608 to 8388607. Dividing by 8388608 then gives floats
            // from -1 up to just below 1, each exact because a float holds 24 significant bits.
            ints[i] = static_cast<std::int32_t>(random() % 16777216) - 8388608;
            floats[i] = static_cast<float>(static_cast<double>(ints[i]) / 8388608.0);
        }
        // Specials among ordinary samples: NaN, infinities, exact halves after the factor, values
        // far beyond the clamp, signed zeros.
        for (std::size_t i = 0; i + 7 < length; i += 997) {
            floats[i] = std::nanf("");
            floats[i + 1] = inf;
            floats[i + 2] = -inf;
            floats[i + 3] = 1.5f;
            floats[i + 4] = 3e38f;
            floats[i + 5] = -0.0f;
            // Far below the 24-bit range: halved it is still -1073741824, so the integer path has
            // to clamp too.
            ints[i + 6] = std::numeric_limits<std::int32_t>::min();
        }
        std::vector<std::int32_t> values_16(length);
        std::vector<std::uint8_t> le16(2 * length);
        for (std::size_t i = 0; i < length; ++i) {
            // Dropping the low 8 bits brings the 24-bit values into 16 bits, -8388608 to -32768.
            // The planted minimum is still too wide after the shift, and the cast keeps its low 16
            // bits, which are 0.
            values_16[i] = static_cast<std::int16_t>(ints[i] >> 8);
            // Low byte first: -2 is stored as FE FF.
            le16[2 * i] = static_cast<std::uint8_t>(values_16[i]);
            le16[2 * i + 1] = static_cast<std::uint8_t>(values_16[i] >> 8);
        }
        for (KernelPath path : conversion_paths()) {
            SCOPED_TRACE(path == KernelPath::Avx2 ? "AVX2" : "portable");
            for (std::uint64_t seed : {1ULL, 0x9E3779B97F4A7C14ULL}) {
                // The expected and the tested run start from the same seed and advance separate
                // states. Every case below sets both back, so a fault in one case does not carry
                // over to the next.
                std::uint64_t want_state = seed;
                const auto want_ints =
                    plain_conversion(ints, 0.5, want_state, -8388608.0, 8388607.0);
                std::uint64_t state = seed;
                std::vector<std::int32_t> got = ints;  // in place, as the track source converts
                convert_samples(got, got, 0.5, state, -8388608.0, 8388607.0, path);
                EXPECT_EQ(got, want_ints);
                EXPECT_EQ(state, want_state);

                want_state = seed;
                // With the extra 1.3, floats beyond about ±0.77 pass full scale, so many ordinary
                // samples clamp and not just the planted ones.
                const auto want_floats =
                    plain_conversion(floats, 8388608.0 * 1.3, want_state, -8388608.0, 8388607.0);
                state = seed;
                std::vector<std::int32_t> converted(length);
                convert_samples(floats, converted, 8388608.0 * 1.3, state, -8388608.0, 8388607.0,
                                path);
                EXPECT_EQ(converted, want_floats);
                EXPECT_EQ(state, want_state);

                // 16 bits with a gain that puts many samples on exact halves before the noise.
                want_state = seed;
                const auto want_16 = plain_conversion(ints, 1.0 / 256.0, want_state, -32768.0,
                                                      32767.0);
                state = seed;
                // Converting in place overwrote the input, so it is copied again from ints, which
                // stays untouched for the other paths and seeds.
                got = ints;
                convert_samples(got, got, 1.0 / 256.0, state, -32768.0, 32767.0, path);
                EXPECT_EQ(got, want_16);
                EXPECT_EQ(state, want_state);

                // 16-bit samples as a file stores them.
                want_state = seed;
                // A gain of 1.3 takes 32767 to 42597.1, so samples from roughly 25,200 upwards
                // reach the limit.
                const auto want_le16 =
                    plain_conversion(values_16, 1.3, want_state, -32768.0, 32767.0);
                state = seed;
                std::vector<std::int32_t> from_le16(length);
                dither_le16(reinterpret_cast<const Le16*>(le16.data()), from_le16.data(), length,
                            {1.3, -32768.0, 32767.0}, state, path);
                EXPECT_EQ(from_le16, want_le16);
                EXPECT_EQ(state, want_state);

                // A factor that is not finite: the samples clamp, and a zero sample (NaN) is 0.
                const double huge = std::numeric_limits<double>::infinity();
                got = ints;
                // Zero times infinity is NaN, the one case here that must come out as 0 and not as
                // a limit. Index 9 exists once there are ten samples.
                if (length > 9) got[9] = 0;
                // Kept because got is both input and output of the conversion, while the plain
                // pass below still needs the input.
                const std::vector<std::int32_t> with_zero = got;
                want_state = seed;
                state = seed;
                convert_samples(got, got, huge, state, -32768.0, 32767.0, path);
                EXPECT_EQ(got, plain_conversion(with_zero, huge, want_state, -32768.0, 32767.0));
                EXPECT_EQ(state, want_state);
            }
        }
    }
}

// Every vector kernel this processor runs, whichever the conversion picks: sixteen stretches, each
// exactly one plain pass from its own generator state.
TEST(ConvertSamples, EveryVectorKernelMatchesPlainPasses) {
    // One row per instruction set. The pointer types come from the AVX2 functions, so the AVX-512
    // ones must keep the same signatures to fit.
    struct Kernels {
        const char* name;
        bool available;
        decltype(&avx2_dither_ints) ints;
        decltype(&avx2_dither_floats) floats;
        decltype(&avx2_dither_le16) le16;
        // How many stretches one call converts side by side, each with its own generator state.
        std::size_t streams;
    };
    const Kernels kernels[] = {
        {"AVX2", avx2_available(), avx2_dither_ints, avx2_dither_floats, avx2_dither_le16,
         kAvx2DitherStreams},
        {"AVX-512", avx2_available() && avx512_dither_available(), avx512_dither_ints,
         avx512_dither_floats, avx512_dither_le16, kAvx512DitherStreams},
    };
    constexpr std::size_t kLength = 260;
    // Room for the widest kernel. A narrower one reads and writes just the first of the stretches,
    // and the check stops at its stream count.
    constexpr std::size_t kStreams = std::max(kAvx2DitherStreams, kAvx512DitherStreams);
    std::mt19937_64 random(5);
    std::vector<std::int32_t> ints(kStreams * kLength);
    std::vector<float> floats(ints.size());
    for (std::size_t i = 0; i < ints.size(); ++i) {
        ints[i] = static_cast<std::int32_t>(random() % 16777216) - 8388608;
        // Dividing by 4194304 gives floats from -2 to just under 2, so about half lie beyond full
        // scale. A NaN every 97 samples puts at least two in each stretch of 260.
        floats[i] = i % 97 == 3 ? std::nanf("") : static_cast<float>(ints[i] / 4194304.0);
    }
    std::uint64_t seeds[kStreams];
    // Setting the lowest bit makes the seed odd and so never 0, the state the generator cannot
    // leave.
    for (auto& seed : seeds) seed = random() | 1;
    const DitherRange range{0.75, -8388608.0, 8388607.0};
    // Each stream's slice of the kernel's output, and its state after, against one plain pass.
    const auto expect_plain_passes = [&](std::size_t streams, const auto& input,
                                         const std::vector<std::int32_t>& output,
                                         const DitherRange& r, const std::uint64_t* states) {
        // Stream k owns the samples from k × kLength on, in input and output alike: stream 2
        // covers 520 to 779. Its plain pass starts from seeds[k], so noise taken from a
        // neighbouring stream shows as a difference.
        for (std::size_t k = 0; k < streams; ++k) {
            SCOPED_TRACE(k);
            const auto at = static_cast<std::ptrdiff_t>(k * kLength);
            std::uint64_t state = seeds[k];
            EXPECT_EQ(std::vector(output.begin() + at, output.begin() + at + kLength),
                      plain_conversion(std::vector(input.begin() + at, input.begin() + at + kLength),
                                       r.factor, state, r.min, r.max));
            EXPECT_EQ(states[k], state);
        }
    };
    for (const Kernels& kernel : kernels) {
        if (!kernel.available) continue;
        SCOPED_TRACE(kernel.name);
        // The kernels advance the states they are given, so they get copies; seeds has to stay as
        // it was for the plain passes.
        std::uint64_t int_states[kStreams], float_states[kStreams];
        std::copy(std::begin(seeds), std::end(seeds), int_states);
        std::copy(std::begin(seeds), std::end(seeds), float_states);
        std::vector<std::int32_t> from_ints(ints.size()), from_floats(ints.size());
        kernel.ints(ints.data(), from_ints.data(), kLength, range, int_states);
        DitherRange float_range = range;
        float_range.factor = 8388608.0 * 1.3;
        kernel.floats(floats.data(), from_floats.data(), kLength, float_range, float_states);
        expect_plain_passes(kernel.streams, ints, from_ints, range, int_states);
        expect_plain_passes(kernel.streams, floats, from_floats, float_range, float_states);
        // 16 bits with many samples on exact halves before the noise.
        const DitherRange halves{1.0 / 256.0, -32768.0, 32767.0};
        // The earlier call left these states advanced; without a fresh copy the kernel would start
        // later in the noise than the plain passes do.
        std::copy(std::begin(seeds), std::end(seeds), int_states);
        kernel.ints(ints.data(), from_ints.data(), kLength, halves, int_states);
        expect_plain_passes(kernel.streams, ints, from_ints, halves, int_states);
        // 16-bit samples as a file stores them, clamped by a gain.
        std::vector<std::int32_t> values_16(ints.size());
        std::vector<std::uint8_t> le16(2 * ints.size());
        for (std::size_t i = 0; i < ints.size(); ++i) {
            // The same 16-bit values twice: as integers for the plain pass, and as little-endian
            // bytes for the kernel.
            values_16[i] = static_cast<std::int16_t>(ints[i] >> 8);
            le16[2 * i] = static_cast<std::uint8_t>(values_16[i]);
            le16[2 * i + 1] = static_cast<std::uint8_t>(values_16[i] >> 8);
        }
        const DitherRange gained{1.3, -32768.0, 32767.0};
        std::copy(std::begin(seeds), std::end(seeds), int_states);
        kernel.le16(reinterpret_cast<const Le16*>(le16.data()), from_ints.data(), kLength, gained,
                    int_states);
        expect_plain_passes(kernel.streams, values_16, from_ints, gained, int_states);
    }
}

TEST(ConvertSamples, ClampsAndZeroesNan) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> in = {1.0f, inf, -inf, std::nanf(""), 2.0f, -2.0f};
    std::vector<std::int32_t> out(in.size());
    std::uint64_t state = 99;
    convert_samples(in, out, 8388608.0, state, -8388608.0, 8388607.0);
    // 1.0 scales to 8388608, one above the maximum, and the noise takes away at most 1, so the
    // result is 8388607 whatever the state.
    EXPECT_EQ(out[0], 8388607);  // full scale clamps
    EXPECT_EQ(out[1], 8388607);
    EXPECT_EQ(out[2], -8388608);
    // NaN has no place in the range, so it becomes silence and not one of the limits.
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 8388607);
    EXPECT_EQ(out[5], -8388608);
    EXPECT_NE(state, 99u);
}

TEST(TrackSource, HandsOutTheRangeInBlocks) {
    test::TempDir dir;
    std::vector<std::int16_t> samples;
    for (std::int16_t i = 0; i < 20; ++i)
        samples.push_back(static_cast<std::int16_t>(i * 100 - 1000));
    auto path = int16_wav(dir, 2, samples);  // 10 stereo frames

    // The range is half open and counted in frames: 2 to 7 is five frames, samples 4 to 13. Sample
    // 4 is 4 × 100 - 1000 = -600, the first value expected below.
    auto source = open_track_source(path, 2, 7, {}, 0);
    ASSERT_TRUE(source);
    std::vector<std::vector<std::int32_t>> blocks;
    while (true) {
        auto block = read_track_samples(*source, 2);
        ASSERT_TRUE(block);
        // The end of the range arrives as a block of its own and not as an error, so it is tested
        // before the samples are used.
        if (block->is_end()) break;
        blocks.push_back(*block->ints());
    }
    // Five frames read two at a time give blocks of two, two and one; the last is short, not
    // padded.
    EXPECT_EQ(blocks, (std::vector<std::vector<std::int32_t>>{
                          {-600, -500, -400, -300}, {-200, -100, 0, 100}, {200, 300}}));

    // A range that is empty or runs backwards opens normally and is at its end at once. The bounds
    // are unsigned, so a plain 3 - 7 would wrap to a huge count.
    for (auto [start, end] : {std::pair<std::uint64_t, std::uint64_t>{5, 5}, {7, 3}}) {
        auto empty = open_track_source(path, start, end, {}, 0);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(read_track_samples(*empty, 100)->is_end());
    }
}

TEST(TrackSource, FailsWhenTheRecordingEndsFirst) {
    test::TempDir dir;
    auto path = int16_wav(dir, 1, std::vector<std::int16_t>(10, 5));
    // Opening succeeds although the file has 10 frames and the range asks for 12; the shortage
    // shows when the samples are read.
    auto source = open_track_source(path, 8, 12, {}, 0);
    ASSERT_TRUE(source);
    auto first = read_track_samples(*source, 100);
    ASSERT_TRUE(first);
    // Frames 8 and 9 exist and are handed out first. The next read still owes two frames and must
    // fail, not report the end, or the track would be cut short unnoticed.
    EXPECT_EQ(first->ints()->size(), 2u);
    auto second = read_track_samples(*source, 100);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(),
              path.string() + ": damaged audio file: the file ends before the track does");

    auto missing = open_track_source(dir / "none.wav", 0, 1, {}, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AudioError::Kind::Read);
}

TEST(TrackSource, ConvertsFloatSources) {
    test::TempDir dir;
    auto path = float_wav(dir, 1, {0.5f, -0.25f, 1.0f, 1e-30f});
    // A float gain neither dithers nor clamps: the products come back exactly, and 1.0 becomes
    // 3.0, above full scale.
    auto gained = open_track_source(path, 0, 4, {ConversionKind::FloatGain, 0, 3.0}, 1);
    ASSERT_TRUE(gained);
    EXPECT_EQ(*read_track_samples(*gained, 10)->floats(),
              (std::vector<float>{1.5f, -0.75f, 3.0f, 3e-30f}));

    // Frame 2 alone, the 1.0 sample. It gives the maximum whatever its noise, so the expected
    // value does not depend on the seed.
    auto to_int = open_track_source(path, 2, 3, {ConversionKind::ToInteger, 24, 8388608.0}, 1);
    ASSERT_TRUE(to_int);
    EXPECT_EQ(*read_track_samples(*to_int, 10)->ints(), (std::vector<std::int32_t>{8388607}));

    auto int_path = int16_wav(dir, 1, {1, 2});
    // A float gain on an integer file is a caller's mistake. Opening lets it through, and the
    // first read throws an assertion instead of returning an AudioError.
    auto wrong = open_track_source(int_path, 0, 2, {ConversionKind::FloatGain, 0, 2.0}, 1);
    ASSERT_TRUE(wrong);
    EXPECT_THROW((void)read_track_samples(*wrong, 10), InternalAssertion);
}

TEST(TrackSource, DithersPerSeedAndRepeats) {
    test::TempDir dir;
    std::vector<std::int16_t> samples(2000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i * 37) % 4000);
    auto path = int16_wav(dir, 2, samples);
    // Opens the file anew for each call, so the noise restarts from the seed. The 1000 frames
    // arrive as three blocks of 300 and one of 100.
    auto read_all = [&](std::uint64_t seed) {
        auto source =
            open_track_source(path, 0, 1000, {ConversionKind::ToInteger, 24, 256.0 * 0.9}, seed);
        std::vector<std::int32_t> all;
        while (true) {
            auto block = read_track_samples(*source, 300);
            if (block->is_end()) break;
            all.insert(all.end(), block->ints()->begin(), block->ints()->end());
        }
        return all;
    };
    auto one = read_all(1);
    EXPECT_EQ(one.size(), 2000u);
    EXPECT_EQ(one, read_all(1));
    EXPECT_NE(one, read_all(2));
    // Seed equal to the dither constant gives state 0, which becomes 1 and still dithers.
    EXPECT_EQ(read_all(kDitherConstant), read_all(kDitherConstant ^ 1));
}

// 16-bit recordings are dithered straight from the file's bytes: block by block, each sample and
// the noise are those of one plain pass over the whole track.
TEST(TrackSource, DithersSixteenBitFilesAsOnePlainPass) {
    test::TempDir dir;
    std::mt19937 random(11);
    // With blocks of 7000 frames, 30011 make four full blocks and one of 2011, so the noise has to
    // carry on across uneven ends.
    std::vector<std::int16_t> samples(2 * 30011);
    for (auto& s : samples) s = static_cast<std::int16_t>(random());
    // Both ends of the 16-bit range are planted, so the table's clamping row meets them whatever
    // the random samples are.
    samples[5] = -32768;
    samples[6] = 32767;
    auto path = int16_wav(dir, 2, samples);
    const std::vector<std::int32_t> wide(samples.begin(), samples.end());
    struct Row {
        const char* what;
        SampleConversion conversion;
        // SampleConversion as built here names a kind, a bit count and a factor but no limits, so
        // each row states those that follow from its bits.
        double min;
        double max;
    };
    const Row rows[] = {
        {"16 bits, clamped", {ConversionKind::ToInteger, 16, 1.2}, -32768.0, 32767.0},
        {"24 bits", {ConversionKind::ToInteger, 24, 256.0 * 0.7}, -8388608.0, 8388607.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto source = open_track_source(path, 0, 30011, row.conversion, 3);
        ASSERT_TRUE(source);
        std::vector<std::int32_t> all;
        while (true) {
            auto block = read_track_samples(*source, 7000);
            ASSERT_TRUE(block);
            if (block->is_end()) break;
            all.insert(all.end(), block->ints()->begin(), block->ints()->end());
        }
        // A track's first state is its seed xored with the dither constant, so the plain pass
        // starts where the source does.
        std::uint64_t state = 3 ^ kDitherConstant;
        EXPECT_EQ(all, plain_conversion(wide, row.conversion.factor, state, row.min, row.max));
        // The source keeps its state from one read to the next; equality here shows that cutting
        // the track into blocks neither skipped nor repeated any noise.
        EXPECT_EQ(source->dither_state, state);
    }
}

}  // namespace samples_test
}  // namespace sondrel
