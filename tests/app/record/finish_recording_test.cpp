/*
 * Checks what finishing a recording leaves on disk and what it tells the user. The recordings are
 * fed by hand: an opened input gives a feed and a recorder, the recorder moves into a RecordState,
 * and start_recording has to run before finish_recording can return the file's path with its
 * notes. The file size limit is tried in a child process, because it applies to the whole process
 * that sets it. The wording of the notes is also checked on plain figures, without a recorder.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <thread>

#include "app/record/recording.hpp"
#include "record_fixture.hpp"
#include "support/child_process.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// Records into `folder` while files may grow to at most `limit` bytes, as on a full disk, and
// tells how the recording finished.
std::string finish_under_file_size_limit(const fs::path& folder, rlim_t limit, std::uint16_t bits) {
    // By default a write past the limit kills the process with SIGXFSZ. With the signal ignored
    // the write fails with EFBIG instead, which is the "File too large" in the expected texts.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered too, and an unprivileged process can't raise it again, so this
    // belongs in a process that is about to end.
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_FSIZE, &cap);
    const InputInfo info{"Test input", std::nullopt, std::nullopt, 48000, 2, 24};
    FedInput input = open_fed_input(info, bits);
    RecordState state{.release = test::release_of_sides({{"A1", 60}}),
                      .recorder = std::move(input.recorder),
                      .folder = folder};
    if (auto started = start_recording(state); !started) return "start: " + started.error();
    const std::vector<float> block(2 * 4096, 0.3F);
    // The writer takes blocks from a queue, so its error can show up some pushes later. At 16 bits
    // a block is 4096 * 4 = 16384 bytes, so the seventh crosses a limit of 100000; the 2000 only
    // bounds the loop.
    for (int i = 0; i < 2000 && !state.recorder.status().error; ++i) {
        input.feed.push(block);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto finished = finish_recording(state);
    if (!finished) return "error: " + finished.error();
    // at(0) throws when there are no notes, so a recording that finished without mentioning the
    // failure can't pass for a kept one.
    return "kept: " + finished->second.at(0);
}

TEST(FinishRecording, AWriterFailureKeepsAudioButDeletesAFileOfOnlyItsHeader) {
    struct Row {
        std::uint16_t bits;
        // 69 and 45 leave one byte after the header, less than a single sample of 3 or 2 bytes,
        // while 100000 has room for several blocks.
        rlim_t limit;
        bool kept;
    };
    // A 24-bit file's header is 68 bytes: one of 68 holds no audio although it is over 44.
    for (const Row& row :
         {Row{24, 69, false}, Row{16, 45, false}, Row{24, 100000, true}, Row{16, 100000, true}}) {
        SCOPED_TRACE(testing::Message() << row.bits << " bits, limit " << row.limit);
        test::TempDir dir;
        const std::string text = test::run_in_child(
            [&] { return finish_under_file_size_limit(dir.path(), row.limit, row.bits); });
        const fs::path path = dir / "The Testers - Tones.wav";
        if (row.kept) {
            EXPECT_EQ(text,
                      "kept: couldn't write the recording: File too large; what was written up to "
                      "then is kept, listen to its end");
            EXPECT_GT(fs::file_size(path), row.bits == 16 ? 44U : 68U);
        } else {
            EXPECT_EQ(text, "error: couldn't write the recording: File too large");
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST(FinishRecording, NotesTheSizeLimitDropoutsAndRerouting) {
    test::TempDir dir;
    const InputInfo info{"Test input", std::nullopt, std::nullopt, 48000, 2, 16};
    FedInput input = open_fed_input(info, 16);
    RecordState state{.release = test::release_of_sides({{"A1", 60}}),
                      .recorder = std::move(input.recorder),
                      .folder = dir.path()};
    // A 16-bit stereo frame takes 4 bytes, so the cap holds 4800 frames, 0.1 s at 48000 Hz. The
    // push below brings 9600, twice what fits.
    state.recorder.set_data_cap_bytes(4 * 4800);
    ASSERT_TRUE(start_recording(state));
    input.feed.push(std::vector<float>(2 * 9600, 0.1F));
    input.feed.report({StreamErrorKind::Xrun, "overrun"});
    input.feed.report({StreamErrorKind::Rerouted, "moved"});
    test::wait_until([&] { return state.recorder.status().full; });
    RecordStatus status = record_status_view(state, RecordClock::now());
    // The text gives the limit of the format, about 22364 s at 192000 bytes a second, and not the
    // small cap set above.
    EXPECT_EQ(status.must_stop,
              "the recording stopped at the largest size a WAV file can hold (6:12:44)");
    EXPECT_EQ(status.bytes, 44U + 4 * 4800);
    EXPECT_DOUBLE_EQ(status.secs, 0.1);

    auto finished = finish_recording(state);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->first, dir / "The Testers - Tones.wav");
    EXPECT_EQ(finished->second,
              (std::vector<std::string>{
                  "the recording stopped at the largest size a WAV file can hold (6:12:44)",
                  "the input device glitched 1 time and lost some audio; listen through it",
                  "the system's default input changed during the recording; choose the input in "
                  "Settings so it can't"}));
}

TEST(FinishedRecordingNotes, NameEachProblemInOrderWithItsFigures) {
    struct Row {
        const char* what;
        std::uint32_t rate;
        FinishedRecording finished;
        std::vector<std::string> notes;
    };
    const std::string clip_advice =
        "; for the cleanest sound, lower the input gain and record again";
    // Clip times are cut to whole seconds, not rounded: frame 48000 * 61 - 1 lies just under 61 s
    // and shows as 1:00. Missing audio is frames over rate, 24000 / 48000 = 0.50 s, and a single
    // lost frame is still noted although it shows as 0.00. When an error and the size limit come
    // together, only the error is told.
    const std::vector<Row> rows = {
        {"nothing to say", 48000, {}, {}},
        {"one clipped sample",
         48000,
         {.first_clip_frame = 48000 * 61 - 1, .clipped_samples = 1},
         {"1 sample clipped on the way in, the first at 1:00" + clip_advice}},
        {"an error beats the size limit; every other problem follows in order",
         48000,
         {.first_clip_frame = 48000 * 3661,
          .error = "the input device stopped: gone",
          .overrun_frames = 24000,
          .dropouts = 2,
          .clipped_samples = 7,
          .rerouted = true,
          .full = true},
         {"the input device stopped: gone; the recording stopped there, and what was recorded is "
          "kept",
          "7 samples clipped on the way in, the first at 1:01:01" + clip_advice,
          "the recording is missing 0.50 s of audio the computer couldn't keep up with; listen "
          "through it",
          "the input device glitched 2 times and lost some audio; listen through it",
          "the system's default input changed during the recording; choose the input in Settings "
          "so it can't"}},
        {"the size limit",
         96000,
         {.overrun_frames = 1, .dropouts = 1, .full = true},
         {"the recording stopped at the largest size a WAV file can hold (2:04:14)",
          "the recording is missing 0.00 s of audio the computer couldn't keep up with; listen "
          "through it",
          "the input device glitched 1 time and lost some audio; listen through it"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(finished_recording_notes(row.finished, row.rate, 2, 24), row.notes);
    }
}

TEST(FinishRecording, StoppingBeforeAnyRecordingFailsWithTheRecordersText) {
    test::TempDir dir;
    FedInput input = open_fed_input(InputInfo{"Test input", {}, {}, 48000, 2, 16}, 16);
    RecordState state{.release = test::release_of_sides({{"A1", 60}}),
                      .recorder = std::move(input.recorder),
                      .folder = dir.path()};
    // Nothing called start_recording, so this has to come back as an error and not as a path with
    // notes.
    EXPECT_EQ(finish_recording(state).error(), "not recording");
}

}  // namespace
}  // namespace sondrel
