/*
 * Checks what a recorder reports and refuses over its life: status, error texts, clip counts,
 * meter, live envelope, discard and threads. Most tests use a fed input, where the test itself
 * pushes interleaved blocks and stream errors through the feed. Meter readings and stream errors
 * are checked right after the push or report, so they must take effect before that call returns.
 * Written frames and the live envelope depend on the writer, so those tests call wait_for_frames
 * first. The two thread tests use open_source_input instead, where a callback keeps pushing until
 * it is told to stop.
 */
#include "player/recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "player/input_feed.hpp"
#include "recorder_fixture.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;

// The byte figure starts at 44 before anything is recorded. The 2000 floats are 1000 stereo frames
// of 6 bytes each, which brings it to 44 + 6000 = 6044.
TEST(Recorder, StatusBeforeStartAndAfterStop) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 24), 24);
    RecorderStatus fresh;
    fresh.bytes = 44;
    EXPECT_EQ(input.recorder.status(), fresh);

    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    EXPECT_TRUE(input.recorder.status().recording);
    std::vector<float> block(2000, 0.1F);
    input.feed.push(block);
    test::wait_for_frames(input.recorder, 1000);
    ASSERT_TRUE(input.recorder.stop());
    RecorderStatus after = input.recorder.status();
    EXPECT_FALSE(after.recording);
    EXPECT_EQ(after.frames_written, 1000U);
    EXPECT_EQ(after.bytes, 6044U);
}

// Walks one recorder through its refusals in order: stop while idle, start while recording, start
// on an existing path, start in a missing folder. A failed start leaves the previous recording's
// figures alone; only a successful one resets them.
TEST(Recorder, RefusesWithItsTexts) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    EXPECT_EQ(input.recorder.stop().error(), "not recording");
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    EXPECT_EQ(input.recorder.start(dir / "b.wav").error(), "already recording");
    std::vector<float> block(200, 0.1F);
    input.feed.push(block);
    test::wait_for_frames(input.recorder, 100);
    ASSERT_TRUE(input.recorder.stop());

    // A path that exists is never replaced, and the finished figures stay.
    EXPECT_EQ(input.recorder.start(dir / "a.wav").error(),
              "can't create " + (dir / "a.wav").string() + ": File exists");
    EXPECT_EQ(input.recorder.status().frames_written, 100U);
    EXPECT_EQ(
        input.recorder.start(dir / "missing" / "c.wav").error(),
        "can't create " + (dir / "missing" / "c.wav").string() + ": No such file or directory");

    // The next recording on the same input starts afresh.
    ASSERT_TRUE(input.recorder.start(dir / "d.wav"));
    EXPECT_EQ(input.recorder.status().frames_written, 0U);
    ASSERT_TRUE(input.recorder.stop());
}

// Stream errors fall into three groups. Xruns count as dropouts, a reroute sets a flag, and a lost
// device ends the input with an error. DeviceBusy and RealtimeDenied change neither the dropout
// count nor the error.
TEST(Recorder, StreamErrorsCountDropoutsOrStopTheInput) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    input.feed.report({StreamErrorKind::Xrun, "overrun"});
    input.feed.report({StreamErrorKind::Xrun, "underrun"});
    input.feed.report({StreamErrorKind::DeviceBusy, "busy"});
    input.feed.report({StreamErrorKind::RealtimeDenied, "no rt"});
    RecorderStatus status = input.recorder.status();
    EXPECT_EQ(status.dropouts, 2U);
    EXPECT_EQ(status.error, std::nullopt);
    EXPECT_FALSE(status.rerouted);
    input.feed.report({StreamErrorKind::Rerouted, "moved"});
    EXPECT_TRUE(input.recorder.status().rerouted);

    input.feed.report({StreamErrorKind::DeviceNotAvailable, "device gone"});
    // The first fatal error is kept and this later one must not replace it. Stopping still
    // succeeds afterwards, but a new start is refused with the same text and creates no file.
    input.feed.report({StreamErrorKind::Backend, "later error"});
    EXPECT_EQ(input.recorder.status().error, "the input device stopped: device gone");
    ASSERT_TRUE(input.recorder.stop());
    EXPECT_EQ(input.recorder.start(dir / "b.wav").error(), "the input device stopped: device gone");
    EXPECT_FALSE(std::filesystem::exists(dir / "b.wav"));
}

TEST(Recorder, CountsClipsAndTheFirstClippedFrame) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    // 2000 samples are 1000 frames, so the next block begins at frame 1000 and its index 7 is
    // frame 1000 + 7 / 2 = 1003.
    std::vector<float> quiet(2000, 0.99996F);  // just below the threshold
    input.feed.push(quiet);
    std::vector<float> loud(20, 0.0F);
    loud[7] = 1.0F;   // frame 1003, right channel
    loud[8] = -1.0F;  // frame 1004
    // This is exactly 32767 / 32768, the largest 16-bit sample, and it counts as clipped. Together
    // with 1.0 and -1.0 that makes three, so the threshold is inclusive and applies to the
    // magnitude.
    loud[12] = 0.999969482421875F;
    input.feed.push(loud);
    test::wait_for_frames(input.recorder, 1010);
    RecorderStatus status = input.recorder.status();
    EXPECT_EQ(status.clipped_samples, 3U);
    EXPECT_EQ(status.first_clip_frame, 1003U);
    ASSERT_TRUE(input.recorder.stop());
}

// The meter works without a recording. The left channel holds 0.5, -0.25 and a NaN that must not
// disturb the peak: 20 * log10(0.5) is -6.02 dB. The silent right channel shows the floor of -120
// dB. Reading clears the peaks, so the second read finds both channels at the floor.
TEST(Recorder, MeterReadsPeaksSinceTheLastRead) {
    auto input = open_fed_input(test::input_info(2, 16), 16);
    std::vector<float> block = {0.5F, 0.0F, -0.25F, 0.0F, std::nanf(""), 0.0F};
    input.feed.push(block);
    Meter first = input.recorder.meter();
    ASSERT_EQ(first.peak_db.size(), 2U);
    EXPECT_NEAR(first.peak_db[0], -6.0206F, 1e-3F);
    EXPECT_EQ(first.peak_db[1], -120.0F);
    EXPECT_EQ(first.clipped, (std::vector<bool>{false, false}));
    Meter second = input.recorder.meter();
    EXPECT_EQ(second.peak_db, (std::vector<float>{-120.0F, -120.0F}));
}

// Passing the time to meter_at lets the test cover a minute of holding without sleeping.
TEST(Recorder, ClipLampHoldsFiveSecondsOrToTheEndOfTheRecording) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    std::vector<float> clip = {0.0F, 1.0F};
    auto t0 = Recorder::Clock::now();
    input.feed.push(clip);
    EXPECT_EQ(input.recorder.meter_at(t0).clipped, (std::vector<bool>{false, true}));
    EXPECT_EQ(input.recorder.meter_at(t0 + 4900ms).clipped, (std::vector<bool>{false, true}));
    EXPECT_EQ(input.recorder.meter_at(t0 + 5s).clipped, (std::vector<bool>{false, false}));

    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    // The hold counts from the meter read that first sees the clip, not from the push. This time
    // lies ten seconds ahead of the real clock, yet the lamp is still lit at t1 + 4s.
    auto t1 = t0 + 10s;
    input.feed.push(clip);
    EXPECT_EQ(input.recorder.meter_at(t1).clipped, (std::vector<bool>{false, true}));
    EXPECT_EQ(input.recorder.meter_at(t1 + 60s).clipped, (std::vector<bool>{false, true}));
    ASSERT_TRUE(input.recorder.stop());
    // While recording the lamp stayed lit even 60 seconds on. After the stop the five-second rule
    // applies again, still measured from t1.
    EXPECT_EQ(input.recorder.meter_at(t1 + 4s).clipped, (std::vector<bool>{false, true}));
    EXPECT_EQ(input.recorder.meter_at(t1 + 5s).clipped, (std::vector<bool>{false, false}));
}

TEST(Recorder, LiveSnapshotFollowsTheWrittenAudio) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(1, 16), 16);
    EXPECT_EQ(input.recorder.live_snapshot(), std::nullopt);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    // At 48000 frames a second a hop of 0.01 s is 480 frames. The 4900 frames hold ten whole hops
    // and 100 frames over, and the unfinished hop adds no level.
    std::vector<float> block(4800 + 100, 0.5F);
    input.feed.push(block);
    test::wait_for_frames(input.recorder, 4900);
    std::optional<Envelope> envelope = input.recorder.live_snapshot();
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->levels.size(), 10U);
    EXPECT_DOUBLE_EQ(envelope->hop_secs, 0.01);
    EXPECT_DOUBLE_EQ(envelope->peak, 0.5);
    ASSERT_TRUE(input.recorder.stop());
}

// Without a recording the call returns false and leaves the caller's envelope untouched. With one
// it replaces the old contents: ten levels, not ten added to the one already there.
TEST(Recorder, LiveSnapshotIntoRefillsTheCallersEnvelope) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(1, 16), 16);
    Envelope envelope;
    envelope.levels = {1.0F};
    EXPECT_FALSE(input.recorder.live_snapshot_into(envelope));
    EXPECT_EQ(envelope.levels, std::vector<float>{1.0F});
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    input.feed.push(std::vector<float>(4800 + 100, 0.5F));
    test::wait_for_frames(input.recorder, 4900);
    ASSERT_TRUE(input.recorder.live_snapshot_into(envelope));
    EXPECT_EQ(std::optional<Envelope>(envelope), input.recorder.live_snapshot());
    EXPECT_EQ(envelope.levels.size(), 10U);
    ASSERT_TRUE(input.recorder.stop());
}

// Discarding with nothing to discard counts as success, so callers need not check the state first.
TEST(Recorder, DiscardDeletesTheFileOnlyWhenRecording) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    EXPECT_TRUE(input.recorder.discard());
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.wav"));
    EXPECT_TRUE(input.recorder.discard());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.wav"));
    EXPECT_FALSE(input.recorder.status().recording);
}

TEST(Recorder, WriterStoppedOnAnAssertionIsReported) {
    test::TempDir dir;
    auto input = open_fed_input(test::input_info(2, 16), 16);
    ASSERT_TRUE(input.recorder.start(dir / "a.wav"));
    {
        // A block that is not whole frames breaks the writer's invariant.
        std::lock_guard guard(input.recorder.shared()->capture_lock);
        // Three samples can't form whole stereo frames. The block goes straight into the writer's
        // queue, past the feed, to make the writer's own check fail; stop must then return an
        // error and leave the recorder idle.
        AudioBlock odd(3, 0.0F);
        ASSERT_EQ(input.recorder.shared()->capture->blocks.try_send(odd), SendResult::Sent);
    }
    EXPECT_EQ(input.recorder.stop().error(), "the recorder stopped unexpectedly");
    EXPECT_FALSE(input.recorder.status().recording);
}

// Linux lists each live thread of the process under /proc/self/task, so the size of the result is
// also the thread count.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(Recorder, NamesItsThreadsWithinFifteenBytes) {
    test::TempDir dir;
    // Declared before the recorder, so it outlives the input thread, whose callback writes to it
    // by reference.
    std::atomic<bool> fed{false};
    Recorder recorder = open_source_input(test::input_info(2, 16), 16, 2,
                                          [&](InputFeed& feed, const StopReceiver& stop) {
                                              std::vector<float> block(96, 0.0F);
                                              while (!stop.wait_for(1ms)) {
                                                  feed.push(block);
                                                  fed = true;
                                              }
                                          });
    ASSERT_TRUE(recorder.start(dir / "a.wav"));
    test::wait_for_frames(recorder, 48);  // both threads have named themselves by now
    std::vector<std::string> names = thread_names();
    EXPECT_EQ(std::ranges::count(names, "sondrel-input"), 1);
    // Linux keeps at most 15 bytes of a thread name, and this one uses them all.
    EXPECT_EQ(std::ranges::count(names, "sondrel-recorde"), 1);
    auto finished = recorder.stop();
    ASSERT_TRUE(finished);
    EXPECT_GT(finished->frames_written, 0U);
}

// The recorder goes out of scope while still recording. Its destructor must end both threads,
// which the equal thread counts show, and leave the file in place.
TEST(Recorder, DestroyingStopsTheRecordingAndTheInput) {
    test::TempDir dir;
    std::size_t threads_before = thread_names().size();
    {
        Recorder recorder = open_source_input(test::input_info(2, 16), 16, 2,
                                              [](InputFeed& feed, const StopReceiver& stop) {
                                                  std::vector<float> block(96, 0.2F);
                                                  while (!stop.wait_for(1ms)) feed.push(block);
                                              });
        ASSERT_TRUE(recorder.start(dir / "a.wav"));
        test::wait_for_frames(recorder, 480);
    }
    EXPECT_EQ(thread_names().size(), threads_before);
    auto reader = test::file_bytes(dir / "a.wav");
    // The smallest size allowed is the 44-byte header plus 480 frames of 4 bytes, 1964 in all.
    // More is fine, since the source keeps pushing until the recorder is gone.
    EXPECT_GT(reader.size(), 44U + 480 * 4 - 1);
}

}  // namespace
}  // namespace sondrel
