/*
 * Checks the fast routines that measure and unpack raw integer samples against plain loops, then
 * the file envelope built on them. Each check runs on the portable path and, where the processor
 * has it, on the AVX2 path, and both must match the reference exactly. The envelope tests write
 * real WAV and AIFF files, take the expected envelope from a reader that hides its raw bytes, and
 * compare it with the raw paths. A file cut short must give the same error on each path.
 */
#include "core/audio/level_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// The AVX2 path is added only where it can run, since its instructions would stop the program on a
// processor without them. There the tests still cover the portable path.
std::vector<KernelPath> paths_here() {
    std::vector<KernelPath> paths = {KernelPath::Portable};
    if (avx2_available()) paths.push_back(KernelPath::Avx2);
    return paths;
}

const char* path_name(KernelPath path) {
    return path == KernelPath::Avx2 ? "AVX2" : "portable";
}

// The samples from `unpack_ints` serve as the reference for both kernels. The buffer is sized
// beforehand because the function writes through a bare pointer.
std::vector<std::int32_t> reference_samples(const std::uint8_t* bytes, std::size_t count,
                                            SampleLayout layout, unsigned bits) {
    std::vector<std::int32_t> samples(count);
    unpack_ints(bytes, samples.data(), count, layout.slot_bytes, layout.order, bits);
    return samples;
}

IntLevels reference_levels(const std::vector<std::int32_t>& samples) {
    IntLevels levels;
    for (std::int32_t x : samples) {
        // Widened before the multiplication: the square of -8388608 is 2 to the power of 46, far
        // beyond 32 bits.
        levels.sum_squares += static_cast<std::uint64_t>(std::int64_t{x} * x);
        levels.lo = std::min(levels.lo, x);
        levels.hi = std::max(levels.hi, x);
    }
    return levels;
}

// Every layout a reader hands out, at lengths around the vector step and its tail, from aligned
// and unaligned starts, with random bytes and with every sample at the negative extreme: the
// level kernels' sums and extremes, and the unpacking's samples.
TEST(IntLevelKernel, EveryPathGivesTheExactSamplesSumsAndExtremes) {
    struct Case {
        unsigned slot_bytes;
        unsigned bits;
    };
    std::mt19937 random(7);
    // Samples may be narrower than their slots, such as 16 bits in 3 or 4 bytes, so slot size and
    // depth vary apart from each other.
    for (Case c : {Case{2, 16}, Case{3, 24}, Case{3, 16}, Case{4, 24}, Case{4, 16}}) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            const SampleLayout layout{c.slot_bytes, order};
            for (std::size_t count :
                 {0u, 1u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 31u, 33u, 441u, 1920u, 3841u}) {
                for (std::size_t offset : {0u, 1u}) {
                    for (bool extreme : {false, true}) {
                        // One extra byte in front lets the samples start at an odd offset, where
                        // loads that need alignment would fail.
                        std::vector<std::uint8_t> bytes(offset + count * c.slot_bytes);
                        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
                        if (extreme) {
                            // The most negative value: its square is the largest one.
                            for (std::size_t i = 0; i < count; ++i) {
                                for (unsigned k = 0; k < c.slot_bytes; ++k) {
                                    // Gives the weight of byte `k` within its slot, 0 for the
                                    // lowest. In a 3-byte big-endian slot the first byte has
                                    // weight 2 and gets the 0x80; in a little-endian one that is
                                    // the last byte.
                                    const unsigned significance =
                                        order == ByteOrder::Little ? k : c.slot_bytes - 1 - k;
                                    bytes[offset + i * c.slot_bytes + k] =
                                        significance == c.slot_bytes - 1 ? 0x80 : 0x00;
                                }
                            }
                        }
                        const std::uint8_t* data = bytes.data() + offset;
                        const std::vector<std::int32_t> samples =
                            reference_samples(data, count, layout, c.bits);
                        // With a count of 0 this keeps the starting values of `IntLevels`, so the
                        // kernels must leave them untouched too.
                        const IntLevels want = reference_levels(samples);
                        for (KernelPath path : paths_here()) {
                            SCOPED_TRACE(testing::Message()
                                         << path_name(path) << ", " << c.bits << " bits in "
                                         << c.slot_bytes << "-byte slots, "
                                         << (order == ByteOrder::Little ? "little" : "big")
                                         << "-endian, " << count << " samples at offset " << offset
                                         << (extreme ? ", extreme" : ""));
                            IntLevels got;
                            // The shift is 32 less the depth: 8 for 24-bit samples and 16 for
                            // 16-bit ones, whatever the slot size.
                            int_level_kernel(layout, path)(data, count, 32 - c.bits, got);
                            EXPECT_EQ(got.sum_squares, want.sum_squares);
                            EXPECT_EQ(got.lo, want.lo);
                            EXPECT_EQ(got.hi, want.hi);
                            // Past the samples: unpacking writes none beyond them.
                            std::vector<std::int32_t> unpacked(count + 1, 12345);
                            unpack_kernel(layout, path)(data, unpacked.data(), count, 32 - c.bits);
                            // The buffer has one element more than the samples need, filled with
                            // 12345. A vector step that wrote too far would overwrite it.
                            EXPECT_EQ(unpacked.back(), 12345);
                            // The guard element goes before the comparison, so that both lists
                            // have the same length.
                            unpacked.pop_back();
                            EXPECT_EQ(unpacked, samples);
                        }
                    }
                }
            }
        }
    }
}

// The kernels add to the levels passed in and don't reset them, so a caller can feed a recording
// piece by piece into one total.
TEST(IntLevelKernel, AddsToWhatItIsGiven) {
    const std::vector<std::int32_t> values = {3, -4, 100, -7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const test::Bytes bytes = test::int_samples(values, 24, 3, test::Order::Little);
    for (KernelPath path : paths_here()) {
        SCOPED_TRACE(path_name(path));
        // Each starting value tests something different: 1000 must stay in the sum, -5 must give
        // way to -7, and 200 must outlast the largest sample, 100.
        IntLevels levels{1000, -5, 200};
        int_level_kernel({3, ByteOrder::Little}, path)(bytes.data().data(), values.size(), 8,
                                                       levels);
        std::uint64_t sum = 1000;
        for (std::int32_t v : values) sum += static_cast<std::uint64_t>(v * v);
        // The squares of the 14 values add up to 10459, so the total is 11459.
        EXPECT_EQ(levels.sum_squares, sum);
        EXPECT_EQ(levels.lo, -7);
        EXPECT_EQ(levels.hi, 200);
    }
}

// Hides the raw reads, so the envelope takes the block-by-block path over converted samples.
class BlocksOnly : public AudioReader {
public:
    // Takes over the inner reader and passes on format, reads and seeks. The raw layout isn't
    // passed on, so the answer to that question comes from the base class and not from the inner
    // reader.
    explicit BlocksOnly(std::unique_ptr<AudioReader> inner) : m_inner(std::move(inner)) {}
    const AudioFormat& format() const override { return m_inner->format(); }
    std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames) override {
        return m_inner->read(max_frames);
    }
    std::expected<void, AudioError> seek(std::uint64_t frame) override {
        return m_inner->seek(frame);
    }

private:
    std::unique_ptr<AudioReader> m_inner;
};

// Loud and quiet noise in every layout, across several read blocks and with a partial last
// window: the raw paths give exactly the envelope the converted samples give.
TEST(FileEnvelopePaths, RawPathsGiveTheEnvelopeOfTheConvertedSamples) {
    struct Case {
        const char* name;
        bool aiff;
        unsigned slot_bytes;
        unsigned bits;
        std::uint16_t channels;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"24-bit stereo 96 kHz WAV", false, 3, 24, 2, 96000},
        {"16-bit mono 44.1 kHz WAV", false, 2, 16, 1, 44100},
        {"24 bits in 32-bit slots", false, 4, 24, 2, 48000},
        {"16 bits in 24-bit slots", false, 3, 16, 2, 44100},
        {"24-bit AIFF", true, 3, 24, 2, 44100},
    };
    test::TempDir dir;
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves a part window at each rate used here: 801 frames at 96 kHz, 204 at 44.1 kHz and
        // 321 at 48 kHz.
        const std::uint64_t frames = 140001;
        std::vector<std::int32_t> samples(frames * c.channels);
        // The largest sample at this depth, 32767 for 16 bits; the smallest is one further from
        // zero, hence `-top - 1` below.
        const std::int32_t top = (1 << (c.bits - 1)) - 1;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Full-scale noise, a quiet stretch and exact digital silence.
            const double gain = i < samples.size() / 2 ? 1.0 : (i % 50000 < 20000 ? 0.001 : 0.0);
            std::uniform_int_distribution<std::int32_t> noise(-top - 1, top);
            // The first half has full-scale noise. In the second, the first 20000 of each 50000
            // samples are scaled to a thousandth, which leaves at most 33 in 16 bits, and the rest
            // are exactly 0.
            samples[i] = static_cast<std::int32_t>(std::lround(noise(random) * gain));
        }
        const fs::path file = dir / (std::string(c.name) + (c.aiff ? ".aiff" : ".wav"));
        if (c.aiff) {
            test::form_file(
                "AIFF", test::iff_chunk(
                            "COMM", test::comm_body(static_cast<std::int16_t>(c.channels), frames,
                                                    static_cast<std::int16_t>(c.bits), c.rate))
                            .append(test::iff_chunk(
                                "SSND", test::ssnd_body(test::int_samples(
                                            samples, c.bits, c.slot_bytes, test::Order::Big)))))
                .write_to(file);
        } else {
            // Container and valid bits are given separately, so the header can describe 24 valid
            // bits in a 32-bit slot.
            test::WavFmtFields fields{
                .tag = 0xFFFE,
                .channels = c.channels,
                .sample_rate = c.rate,
                .container_bits = static_cast<std::uint16_t>(c.slot_bytes * 8),
                .valid_bits = static_cast<std::uint16_t>(c.bits)};
            test::wav_file(fields,
                           test::int_samples(samples, c.bits, c.slot_bytes, test::Order::Little))
                .write_to(file);
        }
        auto go_on = [](std::uint64_t) { return true; };
        auto reader = open_recording(file);
        ASSERT_TRUE(reader.has_value()) << reader.error().message();
        // The wrapper takes ownership of the reader, so the raw runs below have to open the file
        // again.
        BlocksOnly blocks(std::move(*reader));
        auto want = file_envelope(blocks, go_on);
        ASSERT_TRUE(want.has_value());
        // The added one is the part window, which is there for each of these rates and lengths.
        ASSERT_EQ(want->levels.size(), frames / envelope_window_frames(c.rate) + 1);
        for (KernelPath path : paths_here()) {
            SCOPED_TRACE(path_name(path));
            // Opened anew for each path, because an envelope run reads its reader through to the
            // end.
            auto raw = open_recording(file);
            ASSERT_TRUE(raw.has_value());
            // Makes sure the raw route is on offer. Without it the test could compare the
            // block-by-block result with itself and pass.
            ASSERT_TRUE((*raw)->raw_layout().has_value());
            auto got = file_envelope(**raw, go_on, path);
            ASSERT_TRUE(got.has_value());
            // Compares whole envelopes without a tolerance, so the raw and converted routes must
            // agree on more than the levels.
            EXPECT_EQ(*got, *want);
        }
    }
}

TEST(FileEnvelopePaths, ATruncatedFileFailsOnEveryPath) {
    test::TempDir dir;
    const fs::path path = dir / "short.wav";
    // 2000 samples of 3 bytes are 6000 bytes, while the chunk header below announces 12000.
    std::vector<std::int32_t> samples(2000, 1000);
    test::Bytes data = test::int_samples(samples, 24, 3, test::Order::Little);
    // The data chunk claims twice what the file holds.
    test::riff_file(
        test::riff_chunk("fmt ", test::fmt_body({.container_bits = 24}))
            .append(test::Bytes().text("data").le32(static_cast<std::uint32_t>(2 * data.size())))
            .append(data))
        .write_to(path);
    for (KernelPath path_kind : paths_here()) {
        SCOPED_TRACE(path_name(path_kind));
        auto reader = open_recording(path);
        // Opening succeeds in spite of the false length; the missing bytes come to light when the
        // samples are read.
        ASSERT_TRUE(reader.has_value());
        auto got = file_envelope(
            **reader, [](std::uint64_t) { return true; }, path_kind);
        ASSERT_FALSE(got.has_value());
        // The message must be the same for both paths, so what a user sees doesn't depend on the
        // processor.
        EXPECT_EQ(got.error().message(),
                  path.string() + ": damaged audio file: the file ends early");
    }
}

}  // namespace
}  // namespace sondrel
