/*
 * Plays recordings through AudioPlayer on a fake host whose output moves only when a test pumps
 * it, so sample values and playhead positions can be compared exactly. Most tests write a
 * recording, make a fake device the default output, call play and then pump blocks from the test's
 * own thread. The player also works on a thread of its own, so what that thread changes is polled
 * with a deadline, while what play itself settles is checked as soon as it returns. Two further
 * tests call the sample adapting and output configuration functions directly.
 */
#include "player/playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/audio/decode.hpp"
#include "player/adapt_samples.hpp"
#include "player/fake_host.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;

// A 16-bit recording whose samples are never zero, so played audio stands out from silence.
std::filesystem::path write_recording(const test::TempDir& dir, const std::string& name,
                                      std::uint16_t channels, std::uint32_t rate,
                                      std::size_t frames) {
    std::vector<std::int32_t> samples;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            // Values run from 1000 to 20999, inside the 16-bit range. Channels sit 5000 apart, so
            // frame 0 of a stereo file holds 1000 and 6000, and swapped or wrongly mixed channels
            // show up.
            samples.push_back(static_cast<std::int32_t>(1000 + (f * 37 + c * 5000) % 20000));
        }
    }
    test::WavFmtFields fields;
    fields.channels = channels;
    fields.sample_rate = rate;
    fields.container_bits = 16;
    auto path = dir / name;
    test::wav_file(fields, test::int_samples(samples, 16, 2, test::Order::Little)).write_to(path);
    return path;
}

std::shared_ptr<FakeDevice> output_device(FakeHost& host, const std::string& name,
                                          std::vector<ConfigRange> ranges) {
    FakeDeviceModel model;
    model.name = name;
    model.input = false;
    model.output = true;
    model.output_ranges = std::move(ranges);
    return host.add(model);
}

// Both rate bounds are inclusive: 48000 to 48000 describes a device with a single rate.
ConfigRange floats(std::uint16_t channels, std::uint32_t min_rate, std::uint32_t max_rate) {
    return ConfigRange{channels, min_rate, max_rate, std::nullopt, SampleFormat::F32};
}

// A recording "side.wav" and a host whose default output, "Speakers", takes `ranges` (by default
// float stereo at any rate).
struct Speakers {
    // The initialisers depend on the order in which the members are declared: the path needs the
    // directory to exist, and the device needs the host. The tests also unpack the four members by
    // position, so reordering them breaks both.
    Speakers(std::uint16_t channels, std::uint32_t rate, std::size_t frames,
             std::vector<ConfigRange> ranges = {floats(2, 8000, 192000)})
        : path(write_recording(dir, "side.wav", channels, rate, frames)),
          device(output_device(*host, "Speakers", std::move(ranges))) {
        host->set_default_output(device);
    }

    test::TempDir dir;
    std::filesystem::path path;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDevice> device;
};

// Tests the condition before the deadline, so a condition that already holds succeeds without
// sleeping, and one that never holds gives false after about ten seconds instead of hanging the
// test.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits for the playhead, calling the output back with empty blocks so it stays healthy however
// slowly the player's thread is scheduled.
bool playhead_reaches(AudioPlayer& player, FakeDevice& device, std::optional<Playhead> wanted) {
    return eventually([&] {
        device.pump_output(0);
        // An empty `wanted` accepts any playhead; it does not wait for the playhead to disappear.
        return wanted ? player.playhead() == wanted : player.playhead().has_value();
    });
}

// Pumps the output until the range has played, then a little more.
std::vector<float> play_out(FakeDevice& device, std::size_t frames) {
    // Drops what earlier pumps left behind, so index 0 of the result is the first sample pumped
    // here.
    device.clear_played();
    // Rounds up to whole blocks with at least 512 frames of tail: 2000 frames take ten blocks, or
    // 2560 frames. The tail lets callers check that silence follows the range.
    for (std::size_t done = 0; done < frames + 512; done += 256) device.pump_output(256);
    return device.played();
}

// `out_channels` is how many of the device's channels carry sound. It is smaller than
// `device_channels` when stereo plays on six channels, where the other four must stay silent.
struct PlayCase {
    const char* what;
    std::uint16_t file_channels;
    std::uint16_t device_channels;
    std::uint16_t out_channels;
};

TEST(AudioPlayer, PlaysTheDecodedRangeMappedToTheOutputChannels) {
    const std::vector<PlayCase> cases = {
        {"same format copied", 2, 2, 2},
        {"mono on stereo", 1, 2, 2},
        {"stereo on mono", 2, 1, 1},
        {"stereo on six channels", 2, 6, 2},
    };
    for (const PlayCase& row : cases) {
        SCOPED_TRACE(row.what);
        Speakers speakers(row.file_channels, 48000, 4000,
                          {floats(row.device_channels, 48000, 48000)});
        auto& [dir, path, host, device] = speakers;
        AudioPlayer player({path}, host);
        ASSERT_TRUE(player.play(0, 1000, 3000));
        std::vector<float> played = play_out(*device, 2000);
        auto decoded = decode_range(path, 1000, 3000);
        ASSERT_TRUE(decoded);
        // The output is interleaved, so a remainder would mean a partly written frame.
        ASSERT_EQ(played.size() % row.device_channels, 0U);
        for (std::size_t f = 0; f < played.size() / row.device_channels; ++f) {
            for (std::uint16_t c = 0; c < row.device_channels; ++c) {
                float got = played[f * row.device_channels + c];
                float want = 0.0F;
                // The decoded range holds exactly 2000 frames, so this test also keeps the index
                // below within bounds; later frames must be silent.
                if (f < 2000 && c < row.out_channels) {
                    const float* frame = &decoded->samples[f * row.file_channels];
                    if (row.out_channels < row.file_channels) {
                        // Stereo on a mono device is the average of left and right.
                        want = (frame[0] + frame[1]) / 2.0F;
                    } else {
                        // For a mono file the index is held at 0, so both device channels get the
                        // same sample.
                        want = frame[std::min<std::uint16_t>(c, row.file_channels - 1)];
                    }
                }
                ASSERT_EQ(got, want) << "frame " << f << " channel " << c;
            }
        }
    }
}

TEST(AudioPlayer, ConvertsTheRateForADeviceThatOnlyTakes48k) {
    Speakers speakers(2, 44100, 44100, {floats(2, 48000, 48000)});
    auto& [dir, path, host, device] = speakers;
    AudioPlayer player({path}, host);
    ASSERT_TRUE(player.play(0, 100, 44100));
    // floor(44000 / 0.91875) frames are queued.
    std::vector<float> played = play_out(*device, 47891);
    // Counts frames up to the first zero on the left channel. This measures the length because
    // every recorded sample is positive, and so is anything interpolated between two of them.
    std::size_t sounding = 0;
    while (sounding < played.size() / 2 && played[sounding * 2] != 0.0F) ++sounding;
    EXPECT_EQ(sounding, 47891U);
    EXPECT_EQ(device->built().back().rate, 48000U);

    ASSERT_TRUE(player.play(0, 1000, 44100));
    device->pump_output(4800);
    // 4800 device frames advance the playhead by 4800 × 0.91875 = 4410 recording frames.
    EXPECT_TRUE(playhead_reaches(player, *device, Playhead{0, 1000 + 4410}));
}

TEST(AudioPlayer, AdaptsWithLinearInterpolation) {
    std::vector<float> in = {0.0F, 1.0F, 2.0F, 3.0F};
    // The arguments after the samples are input channels, output channels and the step in input
    // frames per output frame. A step of 0.5 reads positions 0, 0.5, 1 and so on up to 3.5, and
    // the last position has no right neighbour, so it holds 3.
    EXPECT_EQ(adapt_samples(in, 1, 1, 0.5),
              (std::vector<float>{0.0F, 0.5F, 1.0F, 1.5F, 2.0F, 2.5F, 3.0F, 3.0F}));
    // Two stereo frames are averaged to (0 + 1) / 2 and (2 + 3) / 2.
    EXPECT_EQ(adapt_samples(in, 2, 1, 1.0), (std::vector<float>{0.5F, 2.5F}));
    // A step of 2 reads positions 0 and 2, and each value is written to both channels.
    EXPECT_EQ(adapt_samples(in, 1, 2, 2.0), (std::vector<float>{0.0F, 0.0F, 2.0F, 2.0F}));
    // Negative and NaN counts become 0 and huge ones saturate, since casting such values straight
    // to an integer is undefined.
    EXPECT_EQ(to_frames(-1.0), 0U);
    EXPECT_EQ(to_frames(std::nan("")), 0U);
    EXPECT_EQ(to_frames(1e30), std::numeric_limits<std::uint64_t>::max());
}

TEST(AudioPlayer, ChoosesAFloatOutputConfiguration) {
    FakeDeviceModel model;
    model.output_ranges =
        std::vector<ConfigRange>{{2, 44100, 48000, std::nullopt, SampleFormat::I16},
                                 floats(1, 8000, 48000),
                                 floats(2, 44100, 96000),
                                 floats(6, 44100, 96000)};
    FakeDevice device(model);
    EXPECT_EQ(choose_output_config(device, 48000, 2), (OutputConfig{2, 48000, 2}));
    // Only the mono range reaches down to 22050.
    EXPECT_EQ(choose_output_config(device, 22050, 1), (OutputConfig{1, 22050, 1}));
    // No range reaches 192000, so the rate falls to 96000, the highest on offer. The six-channel
    // range is expected here although the stereo one also ends at 96000, and sound still goes to
    // two channels.
    EXPECT_EQ(choose_output_config(device, 192000, 2), (OutputConfig{6, 96000, 2}));
    model.output_ranges =
        std::vector<ConfigRange>{{2, 44100, 48000, std::nullopt, SampleFormat::I16}};
    EXPECT_EQ(choose_output_config(FakeDevice(model), 48000, 2).error(),
              "the audio device doesn't take float samples");
}

TEST(AudioPlayer, EmptyRangePlaysNothing) {
    Speakers speakers(2, 48000, 1000);
    auto& [dir, path, host, device] = speakers;
    AudioPlayer player({path}, host);
    ASSERT_TRUE(player.play(0, 500, 500));
    std::vector<float> played = play_out(*device, 0);
    EXPECT_TRUE(std::ranges::all_of(played, [](float v) { return v == 0.0F; }));
    // Gives the player's thread time to run, so a playhead published late would be caught.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(player.playhead(), std::nullopt);
}

TEST(AudioPlayer, RefusesWithItsTexts) {
    test::TempDir dir;
    auto path = write_recording(dir, "side.wav", 2, 48000, 1000);
    auto host = std::make_shared<FakeHost>();
    {
        AudioPlayer player({path}, host);
        EXPECT_EQ(player.play(0, 0, 100).error(), "no audio output device");
        // The index is checked before the device: with no output at all, the unknown recording is
        // still the error reported.
        EXPECT_EQ(player.play(1, 0, 100).error(), "recording 1 isn't loaded");
        EXPECT_EQ(player.play(0, 0, 100).error(), "no audio output device");
    }
    FakeDeviceModel ints;
    ints.input = false;
    ints.output = true;
    ints.output_ranges =
        std::vector<ConfigRange>{{2, 44100, 48000, std::nullopt, SampleFormat::I16}};
    host->set_default_output(host->add(ints));
    // A missing file doesn't stop the player from being built; the error comes from the play call
    // that needs it.
    AudioPlayer player({path, dir / "missing.wav"}, host);
    EXPECT_EQ(player.play(0, 0, 100).error(), "the audio device doesn't take float samples");
    auto missing = player.play(1, 0, 100);
    ASSERT_FALSE(missing);
    // The default device still refuses float samples, so this also fixes the order of checks: the
    // decoding error is reported ahead of the device's.
    EXPECT_EQ(missing.error(), decode_range(dir / "missing.wav", 0, 100).error().message());
}

TEST(AudioPlayer, StopWithdrawsThePlayheadForGood) {
    Speakers speakers(2, 48000, 48000);
    auto& [dir, path, host, device] = speakers;
    AudioPlayer player({path}, host);
    ASSERT_TRUE(player.play(0, 0, 48000));
    device->pump_output(480);
    // Any playhead will do here; there must be one before the first stop can withdraw it.
    ASSERT_TRUE(playhead_reaches(player, *device, std::nullopt));
    for (int round = 0; round < 20; ++round) {
        player.stop();
        EXPECT_EQ(player.playhead(), std::nullopt);
        // A callback arriving after the stop must not bring the playhead back, nor may the
        // player's next ticks.
        device->pump_output(480);
        std::this_thread::sleep_for(20ms);  // the player thread has ticked meanwhile
        EXPECT_EQ(player.playhead(), std::nullopt);
        ASSERT_TRUE(player.play(0, 0, 48000));
        device->pump_output(480);
    }
}

TEST(AudioPlayer, PlayheadGoesWhenCallbacksStop) {
    Speakers speakers(2, 48000, 48000);
    auto& [dir, path, host, device] = speakers;
    AudioPlayer player({path}, host);
    ASSERT_TRUE(player.play(0, 0, 48000));
    device->pump_output(480);
    ASSERT_TRUE(playhead_reaches(player, *device, Playhead{0, 480}));
    // No callback for longer than the healthy gap: the playhead goes.
    EXPECT_TRUE(eventually([&] { return !player.playhead(); }));
}

TEST(AudioPlayer, PausesWhenIdleAndResumesTheSameStream) {
    Speakers speakers(2, 48000, 4800);
    auto& [dir, path, host, device] = speakers;
    PlayerTiming timing;
    timing.idle_pause = 300ms;
    AudioPlayer player({path}, host, timing);
    // The stream opens without any play call, but not necessarily before the constructor returns,
    // hence the wait.
    ASSERT_TRUE(eventually([&] { return device->output_paused() == false; }));  // opened at start
    ASSERT_TRUE(player.play(0, 0, 480));
    play_out(*device, 480);
    EXPECT_TRUE(eventually([&] { return device->output_paused() == true; }));
    ASSERT_TRUE(player.play(0, 0, 480));
    // Checked without waiting: play must have resumed the stream by the time it returns.
    EXPECT_EQ(device->output_paused(), false);
    // One build in total shows that pausing kept the stream instead of closing and reopening it.
    EXPECT_EQ(device->built().size(), 1U);
}

TEST(AudioPlayer, RebuildsOnANewDefaultDevice) {
    test::TempDir dir;
    auto path = write_recording(dir, "side.wav", 2, 48000, 4800);
    auto host = std::make_shared<FakeHost>();
    auto first = output_device(*host, "Speakers", {floats(2, 8000, 192000)});
    auto second = output_device(*host, "Headphones", {floats(2, 8000, 192000)});
    host->set_default_output(first);
    AudioPlayer player({path}, host);
    ASSERT_TRUE(player.play(0, 0, 480));
    host->set_default_output(second);
    // The changed default is picked up by this call: when it returns, the old device has no live
    // stream and the new one has been built.
    ASSERT_TRUE(player.play(0, 0, 480));
    EXPECT_EQ(first->live_streams(), 0U);
    EXPECT_EQ(second->built().size(), 1U);
    std::vector<float> played = play_out(*second, 480);
    EXPECT_NE(played.front(), 0.0F);

    // A broken stream is rebuilt on the same device.
    second->report_error({StreamErrorKind::DeviceNotAvailable, "gone"});
    ASSERT_TRUE(player.play(0, 0, 480));
    // The count includes the first build, so 2 means exactly one rebuild.
    EXPECT_EQ(second->built().size(), 2U);
}

TEST(AudioPlayer, CallbackNeverWaitsForThePlayer) {
    Speakers speakers(2, 48000, 96000);
    auto& [dir, path, host, device] = speakers;
    AudioPlayer player({path}, host);
    // Written by this thread and read by the callback thread, so it must be atomic. It has to be
    // set before the join, or the pumping loop would never end.
    std::atomic<bool> done{false};
    std::thread callbacks([&] {
        while (!done) device->pump_output(64);
    });
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(player.play(0, 0, 96000));
    done = true;
    callbacks.join();
}

}  // namespace
}  // namespace sondrel
