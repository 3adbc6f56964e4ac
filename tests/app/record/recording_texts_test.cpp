/*
 * Checks the plain conversions behind the recording page, with no input or recorder involved: how
 * long a file can get, what it is called, how seconds become frames, and how a LiveView turns into
 * the record sent to the page. The live view tests share one two-sided example, built either with
 * side B playing or with the flip still awaited. The last test pins the exact JSON, including the
 * order of its fields.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/page_schema.hpp"
#include "app/record/recording.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

// The length is the largest data size over the bytes per second: 96000 * 2 * 3 = 576000 for 24-bit
// stereo, and the same for mono at 192000. The shown time is cut to whole seconds, so 7454.72 s
// reads 2:04:14 and about 24341.94 s reads 6:45:41. A rate of 0 divides by 1 instead of 0.
TEST(RecordingRoom, LongestRecordingAtEachFormat) {
    struct Row {
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t bits;
        double secs;
        const char* shown;
    };
    for (const Row& row : {Row{44100, 2, 16, 4293918719.0 / 176400, "6:45:41"},
                           Row{96000, 2, 24, 4293918719.0 / 576000, "2:04:14"},
                           Row{192000, 1, 24, 4293918719.0 / 576000, "2:04:14"},
                           Row{0, 2, 24, 4293918719.0, "1192755:11:59"}}) {
        SCOPED_TRACE(row.rate);
        EXPECT_DOUBLE_EQ(max_recording_secs(row.rate, row.channels, row.bits), row.secs);
        EXPECT_EQ(size_limit_text(row.rate, row.channels, row.bits),
                  std::string("the recording stopped at the largest size a WAV file can hold (") +
                      row.shown + ")");
    }
    EXPECT_NEAR(max_recording_secs(96000, 2, 24), 7454.72, 0.005);
    EXPECT_NEAR(max_recording_secs(44100, 2, 16), 24342.0, 0.5);
}

// The slash in the artist's name would otherwise split the path into folders. Asking for a name
// doesn't create the file, so the test writes each one before asking again; the count starts at 2.
TEST(RecordingFileName, NamesTheReleaseAndCountsPastTakenNames) {
    test::TempDir dir;
    Release release;
    release.artist = "AC/DC";
    release.title = "Back in Black";
    const auto first = recording_file_name(dir.path(), release);
    EXPECT_EQ(first, dir / "AC_DC - Back in Black.wav");
    std::ofstream(first).put('x');
    EXPECT_EQ(recording_file_name(dir.path(), release), dir / "AC_DC - Back in Black (2).wav");
    std::ofstream(dir / "AC_DC - Back in Black (2).wav").put('x');
    EXPECT_EQ(recording_file_name(dir.path(), release), dir / "AC_DC - Back in Black (3).wav");
}

TEST(SecsToFrame, RoundsHalfAwayFromZeroAndSaturates) {
    EXPECT_EQ(secs_to_frame(1.5 / 48000, 48000), 2U);
    EXPECT_EQ(secs_to_frame(2.4999 / 48000, 48000), 2U);
    // Negative and NaN times become frame 0, and huge ones the largest frame number, because
    // converting a double that doesn't fit to an integer is undefined in C++.
    EXPECT_EQ(secs_to_frame(-3.0, 48000), 0U);
    EXPECT_EQ(secs_to_frame(std::nan(""), 48000), 0U);
    EXPECT_EQ(secs_to_frame(1e300, 48000), std::numeric_limits<std::uint64_t>::max());
}

// A start with `found` false is a prediction; no start at all means the track has not been placed
// yet.
LiveTrack track(const char* position, std::optional<double> listed, std::optional<double> start,
                bool found) {
    return LiveTrack{listed, start, position, std::string("Title ") + position, 0, found};
}

// Side A ended at 100 s; side B started at 120 s with one track found and one predicted.
LiveView two_sides(bool waiting) {
    LiveView view;
    // Start, end and listed length come in this order, and 5 + 95 agrees with the end at 100 s.
    view.sides.push_back(LiveSide{5.0, 100.0, 95.0, "A", {track("A1", 95.0, 5.0, true)}});
    LiveSide b{std::nullopt,
               std::nullopt,
               200.0,
               "B",
               {track("B1", 60.0, std::nullopt, false), track("B2", 70.0, std::nullopt, false),
                track("B3", 70.0, std::nullopt, false)}};
    // B1 and B2 count as found. B3 is only predicted, at B2's start plus its listed length: 181.25
    // + 70 = 251.25.
    if (!waiting) {
        b.start_secs = 120.0;
        b.tracks[0] = track("B1", 60.0, 120.0, true);
        b.tracks[1] = track("B2", 70.0, 181.25, true);
        b.tracks[2] = track("B3", 70.0, 251.25, false);
    }
    view.sides.push_back(std::move(b));
    view.current = 1;
    view.recorded_secs = waiting ? 110.0 : 300.0;
    view.waiting = waiting;
    return view;
}

TEST(LiveViewRecord, ShowsTheCurrentSideInFrames) {
    // At a rate of 1000 a frame is a millisecond, so 181.25 s becomes frame 181250 without
    // rounding.
    const auto dto = live_view_record(two_sides(false), 1000, 300000);
    ASSERT_TRUE(dto);
    EXPECT_EQ(dto->rate, 1000U);
    EXPECT_EQ(dto->current, 1U);
    EXPECT_FALSE(dto->waiting);
    EXPECT_EQ(dto->flip_from, std::nullopt);
    EXPECT_EQ(dto->view_from, 116000U);  // 120 - 0.02 * 200
    EXPECT_EQ(dto->view_to, 326000U);    // 120 + 1.03 * 200 beats 300 + 2
    EXPECT_EQ(dto->recorded_frames, 300000U);
    const LiveSideDto& side = dto->side;
    EXPECT_EQ(side.name, "B");
    EXPECT_EQ(side.start, 120000U);
    EXPECT_EQ(side.end, std::nullopt);
    EXPECT_EQ(side.expected_secs, 200.0);
    // The first track's start is the side's start and makes no cut; each later start does, marked
    // true where it is predicted.
    EXPECT_EQ(side.cuts, (std::vector<LiveCutDto>{{181250, false}, {251250, true}}));
    ASSERT_EQ(side.tracks.size(), 3U);
    // The length runs to the next track's start, 181250 - 120000 = 61250, and not to the listed 60
    // s.
    EXPECT_EQ(side.tracks[0], (LiveTrackDto{"B1", "Title B1", 120000, 61250, 60.0, true}));
    EXPECT_EQ(side.tracks[1], (LiveTrackDto{"B2", "Title B2", 181250, 70000, 70.0, true}));
    // The last track lasts until the side's end, which is not known yet.
    EXPECT_EQ(side.tracks[2], (LiveTrackDto{"B3", "Title B3", 251250, std::nullopt, 70.0, false}));
    EXPECT_EQ(dto->sides, (std::vector<SideMarkDto>{{"A", true, true}, {"B", true, false}}));
}

// Side B has no start yet, so the view is laid out from side A's end at 100 s with B's listed 200
// s: 100 - 4 = 96 and 100 + 206 = 306. No track has a start, so there are no cuts either.
TEST(LiveViewRecord, WaitingForTheFlipStartsAtThePreviousSidesEnd) {
    const auto dto = live_view_record(two_sides(true), 1000, 110000);
    ASSERT_TRUE(dto);
    EXPECT_EQ(dto->flip_from, "A");
    EXPECT_EQ(dto->view_from, 96000U);
    EXPECT_EQ(dto->view_to, 306000U);
    EXPECT_TRUE(dto->side.cuts.empty());
    EXPECT_EQ(dto->side.tracks[0].start_frame, std::nullopt);

    LiveView past_the_end = two_sides(true);
    // One past the last side is accepted as input and gives no view.
    past_the_end.current = 2;
    EXPECT_EQ(live_view_record(past_the_end, 1000, 0), std::nullopt);
}

// With no start and no earlier side the view is laid out from 0; the margin of 0.02 * 1200 = 24 s
// before it is cut off at frame 0. The assumed length shapes only the view, and expected_secs
// stays empty.
TEST(LiveViewRecord, ASideWithoutLengthShowsTwentyMinutes) {
    LiveView view;
    view.sides.push_back(LiveSide{std::nullopt, std::nullopt, std::nullopt, "A", {}});
    const auto dto = live_view_record(view, 10, 0);
    ASSERT_TRUE(dto);
    EXPECT_EQ(dto->view_from, 0U);
    EXPECT_EQ(dto->view_to, 12360U);  // 1.03 * 1200 s at 10 Hz
    EXPECT_EQ(dto->side.expected_secs, std::nullopt);
}

// Empty optionals are written as null and not left out. The peak is rounded to four decimals, and
// whole doubles keep their ".0".
TEST(RecordRecords, WritesFieldsInOrderWithNulls) {
    RecordStatus status;
    status.secs = 1.5;
    status.bytes = 44;
    status.meter = MeterDto{{-6.020599842071533, -120.0}, {false, true}};
    EXPECT_EQ(record_status_reply(status),
              R"({"recording":false,"secs":1.5,"bytes":44,"overrun_secs":0.0,"dropouts":0,)"
              R"("clipped_samples":0,"meter":{"peak_db":[-6.0206,-120.0],"clipped":[false,true]},)"
              R"("live":null,"countdown":null,"must_stop":null})");

    // The format lists bits before channels here, unlike InputInfo and max_recording_secs, which
    // take channels first.
    RecordReady ready{"Mic", {96000, 24, 2}, std::nullopt, "Advice.",
                      true,  "/r/a.wav",     7454.72,      {SideDto{"A", 2, 400.0}}};
    EXPECT_EQ(record_ready_reply(ready),
              R"({"device":"Mic","format":{"rate":96000,"bits":24,"channels":2},"note":null,)"
              R"("advice":"Advice.","dither":true,"path":"/r/a.wav","max_secs":7454.72,)"
              R"("sides":[{"name":"A","tracks":2,"expected_secs":400.0}]})");

    LiveViewDto view;
    view.rate = 1000;
    // The side has a start but no end, so the length of its only track is null as well.
    view.side = LiveSideDto{"A",         0,
                            5,           std::nullopt,
                            false,       std::nullopt,
                            {{7, true}}, {{"A1", "T", 5, std::nullopt, std::nullopt, true}}};
    view.sides = {{"A", true, false}};
    EXPECT_EQ(compact_json(record_json(view)),
              R"({"rate":1000,"current":0,"waiting":false,"finished":false,"flip_from":null,)"
              R"("view_from":0,"view_to":0,"recorded_frames":0,"side":{"name":"A","file_index":0,)"
              R"("start":5,"end":null,"start_flagged":false,"expected_secs":null,)"
              R"("cuts":[{"frame":7,"predicted":true}],"tracks":[{"pos":"A1","title":"T",)"
              R"("start_frame":5,"length_frames":null,"listed_secs":null,"found":true}]},)"
              R"("sides":[{"name":"A","started":true,"ended":false}]})");
}

}  // namespace
}  // namespace sondrel
