// The file, recording, cut and device records as the page receives them.

#include "app/records/page_records.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "app/page_schema.hpp"
#include "app/records/json_reply.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;

TEST(FileDto, NamesTheFileAndItsSizeOrZeroWhenItIsGone) {
    test::TempDir dir;
    const fs::path kept = dir / "side A.wav";
    // The temporary stream is closed at the end of this statement, so the five bytes are in the
    // file before its size is read.
    std::ofstream(kept, std::ios::binary) << "12345";
    const fs::path gone = dir / "gone.wav";

    EXPECT_EQ(file_dto(kept), (FileDto{kept.string(), "side A.wav", 5}));
    EXPECT_EQ(file_dto(gone), (FileDto{gone.string(), "gone.wav", 0}));
    // The root has no last part, so its name is empty. In the next check a trailing slash must not
    // hide the folder name, although std::filesystem gives an empty filename for such a path.
    EXPECT_EQ(file_dto(fs::path("/")).name, "");
    EXPECT_EQ(file_dto(fs::path("music/album/")).name, "album");
    // Bytes that are not UTF-8 are shown as U+FFFD rather than refused.
    EXPECT_EQ(file_dto(fs::path("/x/b\xff.wav")).name, "b\xEF\xBF\xBD.wav");
}

TEST(FilesState, WritesFilesSavedReleaseAndGuesses) {
    FilesState state;
    state.files = {FileDto{"/m/a.wav", "a.wav", 10}};
    state.guesses = {GuessDto{"artist title", "file names"}, GuessDto{"album", "folder name"}};
    EXPECT_EQ(files_state_reply(state),
              R"({"files":[{"path":"/m/a.wav","name":"a.wav","size":10}],"saved_release":null,)"
              R"("guesses":[{"text":"artist title","from":"file names"},)"
              R"({"text":"album","from":"folder name"}]})");
    // Empty lists are written as `[]` and stay in the reply, and the saved release changes from
    // null to a plain number.
    state.files.clear();
    state.guesses.clear();
    state.saved_release = 42;
    EXPECT_EQ(files_state_reply(state), R"({"files":[],"saved_release":42,"guesses":[]})");
}

TEST(FilesState, BuiltFromThePathsWithTheGuessesOfTheirNames) {
    test::TempDir dir;
    fs::create_directories(dir / "Pink Floyd - The Wall");
    const std::vector<fs::path> paths = {dir / "Pink Floyd - The Wall" / "Animals side A.wav",
                                         dir / "Pink Floyd - The Wall" / "Animals side B.wav"};
    // Only the first file is created. The second keeps its row and its name guess, with size 0.
    std::ofstream(paths[0], std::ios::binary) << "abc";
    const FilesState state = files_state(paths);
    ASSERT_EQ(state.files.size(), 2u);
    EXPECT_EQ(state.files[0], (FileDto{paths[0].string(), "Animals side A.wav", 3}));
    EXPECT_EQ(state.files[1].size, 0u);
    EXPECT_EQ(state.saved_release, std::nullopt);
    // The two file names differ only in their side, so they give one shared guess, "Animals". The
    // folder name gives the second, with its dash removed.
    EXPECT_EQ(state.guesses, (std::vector<GuessDto>{{"Animals", "file names"},
                                                    {"Pink Floyd The Wall", "folder name"}}));

    const FilesState none = files_state({});
    EXPECT_EQ(files_state_reply(none), R"({"files":[],"saved_release":null,"guesses":[]})");
}

TEST(RecordingInfo, RowsInFileOrderWithSecondsAsFractions) {
    // The first number is the frame count and the second the sample rate, and the seconds are
    // their quotient: 7938000 / 44100 is 180.0. The next row gives 144000 / 96000, or 1.5.
    AudioFormat wav{180 * 44100, 44100, 2, 16, Container::Wav, false};
    AudioFormat aiff{96000 + 48000, 96000, 1, 32, Container::Aiff, true};
    // One frame at a rate of 3 gives a third of a second, which has no exact decimal form, so this
    // row fixes how many digits are written.
    AudioFormat odd{1, 3, 2, 24, Container::Wav, false};
    const std::vector<RecordingInfo> rows = {recording_info("/m/a.wav", wav),
                                             recording_info("/m/b.aif", aiff),
                                             recording_info("/m/c.wav", odd)};
    EXPECT_EQ(recordings_reply(rows),
              R"([{"name":"a.wav","container":"WAV","sample_rate":44100,"channels":2,"bits":16,)"
              R"("float":false,"frames":7938000,"secs":180.0},)"
              R"({"name":"b.aif","container":"AIFF","sample_rate":96000,"channels":1,"bits":32,)"
              R"("float":true,"frames":144000,"secs":1.5},)"
              R"({"name":"c.wav","container":"WAV","sample_rate":3,"channels":2,"bits":24,)"
              R"("float":false,"frames":1,"secs":0.3333333333333333}])");
}

TEST(CutAndDeviceRecords, WriteTheirFieldsInOrder) {
    EXPECT_EQ(compact_json(record_json(CutDto{441000, 0.75, true, false})),
              R"({"frame":441000,"confidence":0.75,"flagged":true,"edited":false})");
    // JSON has no NaN, so the confidence is written as null and the field stays in place.
    EXPECT_EQ(
        compact_json(record_json(CutDto{1, std::numeric_limits<double>::quiet_NaN(), false, true})),
        R"({"frame":1,"confidence":null,"flagged":false,"edited":true})");
    // `direct` has three states: an unset value is written as null, which the page can tell from
    // false. The line break in the first name is a real one, and the reply must carry it as a
    // backslash and an n.
    const std::vector<InputDeviceDto> devices = {
        InputDeviceDto{"wasapi:{0.0.1}", "Line In\nUSB", std::nullopt, true, {44100, 96000}},
        InputDeviceDto{"Mic", "Mic", false, false, {}}};
    EXPECT_EQ(input_devices_reply(devices),
              R"([{"id":"wasapi:{0.0.1}","name":"Line In\nUSB","direct":null,"is_default":true,)"
              R"("rates":[44100,96000]},{"id":"Mic","name":"Mic","direct":false,)"
              R"("is_default":false,"rates":[]}])");
}

TEST(JsonReply, TextsAreEscapedOnlyWhereJsonNeedsIt) {
    // The quote, the backslash and the control characters are escaped, with the short form for the
    // tab. The é stays as its UTF-8 bytes.
    EXPECT_EQ(compact_json(OrderedJson("q\"b\\ \x01 \t é")), "\"q\\\"b\\\\ \\u0001 \\t é\"");
    // A whole double keeps its `.0`, so 60.0 is not written as 60.
    EXPECT_EQ(compact_json(json_number(60.0)), "60.0");
    EXPECT_EQ(compact_json(json_number(0.1)), "0.1");
    EXPECT_EQ(compact_json(json_number(-std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonReply, PathThatIsNotUtf8IsRefusedWhereAPathMustNotChange) {
    EXPECT_EQ(strict_path_text("/music/é.flac"), "/music/é.flac");
    // The byte C3 opens a two-byte UTF-8 sequence, but the bracket after it cannot continue one.
    // file_dto would put a replacement character in the name it shows; here the path is refused,
    // because a changed path would no longer name the same file.
    auto refused = strict_path_text(fs::path("/music/\xC3(.flac"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(json_error_text(refused.error()),
              "JSON error: path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace sondrel
