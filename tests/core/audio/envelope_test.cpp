/*
 * Checks the level envelope of a recording, computed both from a reader and live from pushed
 * samples. An in-memory reader hands out chosen samples, so the file tests control block
 * boundaries, failures and odd values without a file on disk. The live tests reset a state, push
 * blocks of any size and then take snapshots. The last test ties both together: the same samples
 * must give the same bits either way. Expected levels are computed with the same arithmetic and
 * compared exactly, so a change of rounding shows as a failure.
 */
#include "core/audio/envelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <variant>
#include <vector>

namespace sondrel {
namespace {

// Serves a fixed list of samples in blocks of at most the frames asked for.
class FakeReader : public AudioReader {
public:
    // The overload chosen decides the kind of sample that `read` hands out; the other vector stays
    // empty.
    FakeReader(AudioFormat format, std::vector<std::int32_t> ints)
        : m_format(format), m_ints(std::move(ints)) {}
    FakeReader(AudioFormat format, std::vector<float> floats)
        : m_format(format), m_floats(std::move(floats)), m_float(true) {}

    const AudioFormat& format() const override { return m_format; }

    // Hands out the next samples from `m_pos` on and moves it forward. Once the list is used up,
    // each call returns an empty block, which is how a caller learns of the end.
    std::expected<SampleBlock, AudioError> read(std::uint64_t max_frames) override {
        ++reads;
        // Calls are counted from 1, so 2 fails the second read. The default of -1 never matches,
        // and a failing call still counts in `reads`.
        if (fail_at_read == reads) return std::unexpected(AudioError::damaged("x.wav", "boom"));
        const std::size_t total = m_float ? m_floats.size() : m_ints.size();
        // Frames are turned into samples first, then limited to what is left: with 2 channels,
        // 65536 frames are 131072 samples.
        const std::size_t take =
            std::min<std::size_t>(max_frames * m_format.channels, total - m_pos);
        if (take == 0) return SampleBlock{};
        SampleBlock block;
        if (m_float) {
            block.samples =
                std::vector<float>(m_floats.begin() + m_pos, m_floats.begin() + m_pos + take);
        } else {
            block.samples =
                std::vector<std::int32_t>(m_ints.begin() + m_pos, m_ints.begin() + m_pos + take);
        }
        m_pos += take;
        return block;
    }
    // Reports success but leaves `m_pos` where it is, so this reader serves its samples once, from
    // front to back.
    std::expected<void, AudioError> seek(std::uint64_t) override { return {}; }

    int reads = 0;
    int fail_at_read = -1;

private:
    AudioFormat m_format;
    std::vector<std::int32_t> m_ints;
    std::vector<float> m_floats;
    bool m_float = false;
    std::size_t m_pos = 0;
};

AudioFormat format_of(std::uint64_t frames, std::uint32_t rate, std::uint16_t channels,
                      std::uint16_t bits, bool is_float = false) {
    // The values are matched to the fields by position, so their order must follow the declaration
    // of `AudioFormat`.
    return {frames, rate, channels, bits, Container::Wav, is_float};
}

const FramesProgress kGoOn = [](std::uint64_t) { return true; };

// Takes a mean square, hence 10 and not 20 times the logarithm: 0.25, from samples at 0.5, gives
// about -6.02 dB. The work is done in double and narrowed once at the end, as exact comparison
// with the envelope's levels needs.
float expected_level(double mean) {
    return static_cast<float>(10.0 * std::log10(mean));
}

TEST(Envelope, WindowLengthFollowsTheRate) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t frames;
    };
    // A window is a hundredth of a second, rounded to the nearest frame and at least one frame
    // long. 150 Hz gives 1.5 and so 2, while 49 Hz gives 0.49, rounds to 0 and is raised to 1. The
    // minimum also covers a rate of 0.
    for (Case c : {Case{44100, 441},
                   {48000, 480},
                   {96000, 960},
                   {192000, 1920},
                   {8000, 80},
                   {49, 1},
                   {50, 1},
                   {150, 2},
                   {0, 1}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(envelope_window_frames(c.rate), c.frames);
    }
}

TEST(Envelope, WindowLevelIsNeverBelowSilence) {
    // The arguments are a sum of squares and a sample count. A zero sum has no finite logarithm,
    // 1e-30 would be -300 dB and NaN has no order, so all three must land on the floor of -120.
    EXPECT_EQ(window_level(0.0, 10), -120.0F);
    EXPECT_EQ(window_level(1e-30, 1), -120.0F);
    EXPECT_EQ(window_level(std::numeric_limits<double>::quiet_NaN(), 4), -120.0F);
    EXPECT_EQ(window_level(4.0, 4), 0.0F);
    EXPECT_EQ(window_level(1.0, 2), expected_level(0.5));
}

TEST(FileEnvelope, FullScaleSixteenBitWindow) {
    std::vector<std::int32_t> samples;
    // 441 frames fill exactly one window at 44100 Hz. The 221 even positions hold 32767 and the
    // 220 odd ones -32768, so the mean falls a hair short of 1.
    for (int i = 0; i < 441; ++i) samples.push_back(i % 2 == 0 ? 32767 : -32768);
    FakeReader reader(format_of(441, 44100, 1, 16), samples);
    auto envelope = file_envelope(reader, kGoOn);
    ASSERT_TRUE(envelope);
    double sum = 0.0;
    for (std::int32_t s : samples) sum += (s / 32768.0) * (s / 32768.0);
    ASSERT_EQ(envelope->levels.size(), 1u);
    EXPECT_EQ(envelope->levels[0], expected_level(sum / 441.0));
    EXPECT_NEAR(envelope->levels[0], 0.0F, 1e-3);
    EXPECT_EQ(envelope->hop_secs, 0.01);
    EXPECT_EQ(envelope->duration_secs, 0.01);
    // The peak is a magnitude, and the negative extreme sets it: 32768 / 32768 is exactly 1.0,
    // where 32767 would fall short.
    EXPECT_EQ(envelope->peak, 1.0);
}

TEST(FileEnvelope, LastWindowAveragesWhatItHolds) {
    // 1000 frames: two windows of 441 and one of 118; stereo windows average both channels.
    std::vector<std::int32_t> samples(2000, 0);
    for (std::size_t f = 882; f < 1000; ++f) samples[2 * f] = 16384;  // left at half scale
    FakeReader reader(format_of(1000, 44100, 2, 16), samples);
    auto envelope = file_envelope(reader, kGoOn);
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->levels.size(), 3u);
    EXPECT_EQ(envelope->levels[0], -120.0F);
    EXPECT_EQ(envelope->levels[1], -120.0F);
    // The mean is taken over the 236 samples the last window holds, not over a full 882. The left
    // channel adds 118 squares of 0.25 and the right adds zeros, so the mean is 0.125, about -9
    // dB.
    EXPECT_EQ(envelope->levels[2], expected_level(118 * 0.25 / 236.0));
    EXPECT_EQ(envelope->duration_secs, 1000.0 / 44100.0);
    EXPECT_EQ(envelope->peak, 0.5);
}

TEST(FileEnvelope, ExtremeSamplesAreTakenAsTheyAre) {
    {
        FakeReader reader(format_of(2, 44100, 1, 24), std::vector<std::int32_t>{-8388608, 0});
        auto envelope = file_envelope(reader, kGoOn);
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope->peak, 1.0);
        // Two frames make one short window: squares of 1 and 0 average to 0.5.
        EXPECT_EQ(envelope->levels[0], expected_level(0.5));
    }
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        FakeReader reader(format_of(3, 44100, 1, 32, true), std::vector<float>{1.5F, -0.5F, nan});
        auto envelope = file_envelope(reader, kGoOn);
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope->peak, 1.5);  // NaN leaves the peak alone, nothing clips
        EXPECT_EQ(envelope->levels, std::vector<float>{-120.0F});  // a NaN window is silence
    }
}

// Whole windows only: the part window at the end has no peak. Windows straddle read blocks.
TEST(FileEnvelope, WindowPeaksHoldTheLargestMagnitudeOfEachWholeWindow) {
    const std::uint64_t frames = 65536 + 500;  // 149 whole windows of 441 frames and 101 more
    std::vector<std::int32_t> samples(frames * 2, 0);
    const std::pair<std::uint64_t, std::int32_t> loud[] = {
        {0, 5},          // window 0
        {440, -7},       // window 0 still
        {441, -32768},   // window 1: the most negative sample has no opposite in 16 bits
        {65535, 1200},   // window 148, before the read block ends
        {65537, -1300},  // window 148, after it
        {65709, 99},     // window 149 would start here, but it is a part window
    };
    // Writes to the right channel alone, so a peak that looked only at the left one would stay 0.
    for (const auto& [frame, value] : loud) samples[frame * 2 + 1] = value;
    FakeReader reader(format_of(frames, 44100, 2, 16), samples);
    auto envelope = file_envelope(reader, kGoOn);
    ASSERT_TRUE(envelope);
    // 149 windows of 441 frames end at frame 65709, so the 99 placed there belongs to the part
    // window and appears nowhere in the result.
    std::vector<std::uint32_t> want(149, 0);
    want[0] = 7;
    // Peaks are unsigned magnitudes in raw sample units, wide enough for 32768, which a signed
    // 16-bit value can't hold.
    want[1] = 32768;
    // Window 148 covers frames 65268 to 65708 and so both read blocks. Its peak must carry over
    // the boundary at 65536: 1200 before it, 1300 after it, and the larger wins.
    want[148] = 1300;
    EXPECT_EQ(envelope->window_peaks, want);

    FakeReader floats(format_of(441, 44100, 1, 32, true), std::vector<float>(441, 0.5F));
    envelope = file_envelope(floats, kGoOn);
    ASSERT_TRUE(envelope);
    // Window peaks are whole numbers, so float input leaves the list empty even though it fills
    // one whole window.
    EXPECT_TRUE(envelope->window_peaks.empty());
}

TEST(FileEnvelope, EmptyFileHasNoLevelsAndNoProgress) {
    FakeReader reader(format_of(0, 48000, 2, 16), std::vector<std::int32_t>{});
    int calls = 0;
    auto envelope = file_envelope(reader, [&](std::uint64_t) { return ++calls, true; });
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(envelope->levels.empty());
    EXPECT_EQ(envelope->peak, 0.0);
    EXPECT_EQ(envelope->duration_secs, 0.0);
    // The first read already returns an empty block, and progress is reported for blocks that hold
    // samples, so the callback isn't reached.
    EXPECT_EQ(calls, 0);
}

TEST(FileEnvelope, ReportsFramesAfterEveryBlockAndStopsWhenCancelled) {
    const std::uint64_t frames = 65536 * 2 + 100;
    std::vector<std::int32_t> silence(frames * 2, 0);
    {
        FakeReader reader(format_of(frames, 44100, 2, 16), silence);
        std::vector<std::uint64_t> seen;
        auto envelope = file_envelope(reader, [&](std::uint64_t done) {
            seen.push_back(done);
            return true;
        });
        ASSERT_TRUE(envelope);
        // Progress is the running total of frames, not the size of the block: two full blocks of
        // 65536 and then the last 100 frames.
        EXPECT_EQ(seen, (std::vector<std::uint64_t>{65536, 131072, frames}));
        // 131172 frames make 297 whole windows and 195 frames more, which get a level of their
        // own, hence 298.
        EXPECT_EQ(envelope->levels, std::vector<float>(frames / 441 + 1, -120.0F));
    }
    {
        FakeReader reader(format_of(frames, 44100, 2, 16), silence);
        auto envelope = file_envelope(reader, [](std::uint64_t) { return false; });
        ASSERT_FALSE(envelope);
        EXPECT_EQ(envelope.error().message(), "cancelled");
        // The callback is asked after the first block, and its false stops the work before a
        // second read.
        EXPECT_EQ(reader.reads, 1);
    }
    {
        FakeReader reader(format_of(frames, 44100, 2, 16), silence);
        // The first block is read well, yet the call must return the reader's error unchanged and
        // not an envelope of what was read so far.
        reader.fail_at_read = 2;
        auto envelope = file_envelope(reader, kGoOn);
        ASSERT_FALSE(envelope);
        EXPECT_EQ(envelope.error(), AudioError::damaged("x.wav", "boom"));
    }
}

TEST(LiveEnvelope, CarriesAPartWindowToTheNextPush) {
    LiveEnvelope live;
    live_envelope_reset(live, 44100, 2);
    // Live windows are counted in interleaved samples: 441 frames of 2 channels.
    EXPECT_EQ(live.window_samples, 882u);
    live_envelope_push(live, std::vector<float>(1000, 0.5F));
    EXPECT_EQ(live.levels.size(), 1u);
    // 1000 samples fill one window of 882, and the other 118 wait in the state for the next push.
    EXPECT_EQ(live.count, 118u);
    Envelope snapshot = live_envelope_snapshot(live);
    EXPECT_EQ(snapshot.levels, std::vector<float>{expected_level(0.25)});
    // The snapshot covers finished windows only, so the waiting samples add nothing to its
    // duration.
    EXPECT_EQ(snapshot.duration_secs, 0.01);
    EXPECT_EQ(snapshot.peak, 0.5);

    // A channel count of 0 is taken as 1, which keeps the window from having no samples. The reset
    // also drops the levels, the peak and the unfinished window of the earlier recording.
    live_envelope_reset(live, 48000, 0);
    EXPECT_EQ(live.channels, 1u);
    EXPECT_EQ(live.window_samples, 480u);
    EXPECT_TRUE(live.levels.empty());
    EXPECT_EQ(live.peak, 0.0);
}

TEST(LiveEnvelope, SnapshotIntoAnEnvelopeIsAFreshSnapshotInItsOwnBuffers) {
    // The envelope polled into first held a file's envelope, with window peaks a live one lacks.
    Envelope into{.levels = {-3.0F, -4.0F, -5.0F},
                  .hop_secs = 0.5,
                  .peak = 2.0,
                  .duration_secs = 1.5,
                  .window_peaks = {1, 2, 3},
                  .band_levels = {-9.0F, -9.0F, -9.0F}};
    LiveEnvelope live;
    live_envelope_reset(live, 44100, 2);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
    // 20 windows and 37 samples more, so the window boundary moves through the block from poll to
    // poll and a part window is nearly always waiting.
    std::vector<float> block(882 * 20 + 37);
    constexpr int kPolls = 200;
    int moves = 0;
    for (int poll = 0; poll < kPolls; ++poll) {
        for (float& sample : block) sample = noise(random);
        live_envelope_push(live, block);
        // If the data pointer differs after the snapshot, the levels were moved to a new buffer.
        // Counting those moves shows whether the buffer is reused.
        const float* before = into.levels.data();
        live_envelope_snapshot_into(live, into);
        ASSERT_EQ(into, live_envelope_snapshot(live)) << "poll " << poll;
        moves += into.levels.data() != before ? 1 : 0;
    }
    // Each poll adds about 20 windows: a buffer fitted to every snapshot would move each time,
    // one that doubles moves a handful of times over the 4000 windows.
    EXPECT_LE(moves, 10);

    // The next recording, shorter than the last snapshot, leaves nothing of it behind.
    live_envelope_reset(live, 48000, 1);
    live_envelope_push(live, std::vector<float>(480 * 3, 0.25F));
    live_envelope_snapshot_into(live, into);
    EXPECT_EQ(into, live_envelope_snapshot(live));
    // The three new levels must replace the roughly 4000 old ones, so the list has to shrink and
    // not just be overwritten at its front.
    EXPECT_EQ(into.levels.size(), 3u);
}

TEST(LiveEnvelope, MatchesTheFileEnvelopeBitForBitWhateverTheBlocks) {
    // Float noise whose window sums round differently with any change of summation order.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0F, 1.0F);
    const std::uint64_t frames = 200'000;
    std::vector<float> samples(frames * 2);
    // The product of two random numbers favours small values but still has loud ones, so the
    // squares added up differ widely in size.
    for (float& s : samples) s = noise(random) * noise(random);

    FakeReader reader(format_of(frames, 44100, 2, 32, true), samples);
    auto envelope = file_envelope(reader, kGoOn);
    ASSERT_TRUE(envelope);

    for (int round = 0; round < 5; ++round) {
        LiveEnvelope live;
        live_envelope_reset(live, 44100, 2);
        std::size_t pos = 0;
        // The first round pushes 0 to 3 samples at a time, which splits stereo frames and includes
        // empty pushes. Later rounds use up to 20000, enough for many windows at once.
        std::uniform_int_distribution<std::size_t> block(0, round == 0 ? 3 : 20'000);
        while (pos < samples.size()) {
            const std::size_t take = std::min(block(random), samples.size() - pos);
            live_envelope_push(live, std::span<const float>(samples).subspan(pos, take));
            pos += take;
        }
        Envelope snapshot = live_envelope_snapshot(live);
        // 200000 frames are 453 whole windows and 227 frames more. The file envelope gives that
        // rest a level, while the live one keeps it waiting.
        ASSERT_EQ(snapshot.levels.size(),
                  envelope->levels.size() - 1);  // the last window is partial
        EXPECT_TRUE(std::equal(snapshot.levels.begin(), snapshot.levels.end(),
                               envelope->levels.begin(), [](float a, float b) {
                                   // Comparing bits is stricter than comparing values: it tells
                                   // 0.0 from -0.0 and leaves no tolerance for another order of
                                   // summation.
                                   return std::bit_cast<std::uint32_t>(a) ==
                                          std::bit_cast<std::uint32_t>(b);
                               }));
        EXPECT_EQ(snapshot.peak, envelope->peak);
    }
}

}  // namespace
}  // namespace sondrel
