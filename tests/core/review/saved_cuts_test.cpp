/*
 * Pins the text form of saved cuts byte for byte, the exact error texts of its parser, the
 * fingerprint taken of a recording, and the file handling around them. sample_saved_cuts builds a
 * value and kSampleText spells out its text, so a change to one needs the matching change to the
 * other; several writing and loading tests lean on that pair. Tests that touch files make their
 * own temporary folder and so share no state. Failures come back as values, which is why the tests
 * compare error texts and catch no exceptions.
 */
#include "core/review/saved_cuts.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/non_regular_files.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Directory iteration has no fixed order, so the names are sorted to let tests compare whole
// listings. A stray temporary file then shows up as an extra name.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A second, separate FNV-1a to check the fingerprint against. Passing an earlier result as the
// hash continues it over more bytes, which is how head and tail are chained below. The loop
// variable is unsigned so that bytes from 0x80 up aren't sign-extended before the XOR.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
    return hash;
}

std::string hex(std::uint64_t value) {
    // Sixteen digits and the closing NUL. The zero padding matters because a hash with leading
    // zeros must still compare equal as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

SavedCuts sample_saved_cuts() {
    SavedCuts saved;
    saved.release_id = 1234567;
    // The first time is 2^64 + 5, which prints as 18446744073709551621 and would come out as 5 if
    // it passed through 64 bits anywhere. The quotes in the second path have to be escaped.
    saved.recordings = {
        Recording{"/music/side A.wav", 5292044, (Uint128{1} << 64) + 5, "00ff00ff00ff00ff"},
        Recording{"/music/\"B\".wav", 44, 1700000000123456789, "0123456789abcdef"},
    };
    // The fields are set by position, so two neighbours of one type could be swapped without a
    // compile error. The two sides therefore hold opposite values in their last two flags, as the
    // two cuts do in theirs. The second side also covers an empty name and an empty cut list.
    saved.sides = {
        SideState{"A",
                  0,
                  441,
                  5000000,
                  {{1000000, 1.0, false, true}, {2000000, 0.123, true, false}},
                  3,
                  false,
                  true},
        SideState{"", 1, 0, 10, {}, 1, true, false},
    };
    return saved;
}

// Compared as a whole, so indentation, key order, the ".0" in 1.0 and the lack of a final newline
// are all part of the format. In a raw string the backslashes around B are real characters of the
// text.
constexpr const char* kSampleText = R"({
  "version": 1,
  "release_id": 1234567,
  "recordings": [
    {
      "path": "/music/side A.wav",
      "size": 5292044,
      "modified_ns": 18446744073709551621,
      "hash": "00ff00ff00ff00ff"
    },
    {
      "path": "/music/\"B\".wav",
      "size": 44,
      "modified_ns": 1700000000123456789,
      "hash": "0123456789abcdef"
    }
  ],
  "sides": [
    {
      "name": "A",
      "file_index": 0,
      "start": 441,
      "end": 5000000,
      "cuts": [
        {
          "frame": 1000000,
          "confidence": 1.0,
          "flagged": false,
          "edited": true
        },
        {
          "frame": 2000000,
          "confidence": 0.123,
          "flagged": true,
          "edited": false
        }
      ],
      "track_count": 3,
      "mapping_flagged": false,
      "start_flagged": true
    },
    {
      "name": "",
      "file_index": 1,
      "start": 0,
      "end": 10,
      "cuts": [],
      "track_count": 1,
      "mapping_flagged": true,
      "start_flagged": false
    }
  ]
})";

TEST(SavedCutsJson, WritesTheFixedLayout) {
    auto text = saved_cuts_json(sample_saved_cuts());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, kSampleText);
}

TEST(SavedCutsJson, EmptyListsAndEscapes) {
    SavedCuts saved;
    saved.release_id = 1;
    saved.sides = {SideState{"tab\there \\ \x01", 0, 0, 0, {}, 0, false, false}};
    auto text = saved_cuts_json(saved);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"recordings\": [],"), std::string::npos);
    EXPECT_NE(text->find(R"("name": "tab\there \\ \u0001")"), std::string::npos);
}

TEST(SavedCutsJson, NeverWritesNanConfidence) {
    SavedCuts saved = sample_saved_cuts();
    // JSON has no spelling for NaN or infinity, so both must be written as 0.0. The sample's own
    // values are 1.0 and 0.123, so a 0.0 in the text can only come from the replacement.
    saved.sides[0].cuts[0].confidence = std::numeric_limits<double>::quiet_NaN();
    saved.sides[0].cuts[1].confidence = std::numeric_limits<double>::infinity();
    auto text = saved_cuts_json(saved);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("nan"), std::string::npos);
    EXPECT_EQ(text->find("inf"), std::string::npos);
    EXPECT_NE(text->find("\"confidence\": 0.0,"), std::string::npos);
}

TEST(SavedCutsJson, RefusesPathThatIsNotUtf8) {
    SavedCuts saved = sample_saved_cuts();
    // The byte 0xff can't occur in UTF-8. A Linux file name may still hold it, and the writer
    // reports an error instead of storing a changed path that would no longer name the file. The
    // hex escape stops at the dot, which is no hex digit.
    saved.recordings[0].path = "/music/\xff.wav";
    auto text = saved_cuts_json(saved);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
}

// The hash runs over the first min(size, 1 MiB) bytes and then carries on over the last min(size,
// 1 MiB). The sizes sit around that limit: at 100 bytes the whole file is hashed twice, at 1 MiB +
// 1 the two parts overlap in all but one byte at either end, and at 2 MiB + 7 seven bytes in the
// middle are left out. An empty file gives the starting value of the hash.
TEST(Fingerprint, HashesHeadAndTail) {
    test::TempDir dir;
    const std::size_t mib = 1024 * 1024;
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, mib, mib + 1, 2 * mib + 7}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // i * 131 alone would repeat after 256 bytes. The i / 7 term shifts the pattern, so head
        // and tail differ and hashing the wrong part changes the result.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        fs::path file = dir / "rec.wav";
        write_file(file, bytes);
        std::size_t n = std::min(size, mib);
        std::uint64_t expected = fnv1a(std::string_view(bytes).substr(size - n),
                                       fnv1a(std::string_view(bytes).substr(0, n)));
        auto fingerprint = fingerprint_recording(file);
        ASSERT_TRUE(fingerprint);
        EXPECT_EQ(fingerprint->hash, hex(expected));
        EXPECT_EQ(fingerprint->size, size);
        // The path comes back in canonical form, so the expected one is resolved too; the
        // temporary folder itself may be reached through a symlink.
        EXPECT_EQ(fingerprint->path, fs::canonical(file));
    }
}

TEST(Fingerprint, TakesTimeInNanosecondsAndFailsOnMissingFile) {
    test::TempDir dir;
    fs::path file = dir / "rec.wav";
    write_file(file, "abc");
    // The first entry is the access time and the second the modification time. The expected value
    // is 1,600,000,000 s times 10^9 plus 987,654,321 ns.
    struct timespec times[2] = {{1'600'000'000, 987654321}, {1'600'000'000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto fingerprint = fingerprint_recording(file);
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->modified_ns, Uint128{1'600'000'000'987'654'321ULL});

    // A time before 1970 is negative, and in an unsigned 128-bit field it would wrap to a huge
    // number. It's stored as 0 instead.
    struct timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), before_epoch, 0), 0);
    EXPECT_EQ(fingerprint_recording(file)->modified_ns, 0u);

    auto missing = fingerprint_recording(dir / "gone.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

TEST(Fingerprint, RefusesWhatIsNoRegularFileWithoutWaiting) {
    test::TempDir dir;
    test::make_fifo(dir / "fifo.wav");
    test::make_socket(dir / "socket.wav");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain
    // open could hang here. /dev/null covers a device, which opens at once and must still be
    // refused.
    for (const fs::path& path : {dir / "fifo.wav", dir / "socket.wav", fs::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        auto fingerprint =
            test::call_beside_fifo(path, [&] { return fingerprint_recording(path); });
        ASSERT_FALSE(fingerprint);
        EXPECT_EQ(fingerprint.error().message(), "not a regular file");
    }

    // The reason saved cuts made for a FIFO would be set aside with.
    SavedCuts saved = sample_saved_cuts();
    // One recording is kept to match the single path passed in. The error then names the file
    // without its folder, ready to be used as a reason.
    saved.recordings.resize(1);
    saved.recordings[0].path = dir / "fifo.wav";
    const fs::path files[] = {dir / "fifo.wav"};
    auto checked = test::call_beside_fifo(files[0], [&] { return check_saved_cuts(saved, files); });
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "fifo.wav: not a regular file");
}

TEST(SavedCutsFile, WriteReplacesAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    fs::path target = dir / "a.wav.sondrel.json";
    // The old content is in place first, so the test covers replacing a file and not just creating
    // one.
    write_file(target, "old");
    ASSERT_TRUE(write_saved_cuts(sample_saved_cuts(), target));
    EXPECT_EQ(read_file(target), kSampleText);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.wav.sondrel.json"});
}

TEST(SavedCutsFile, FailedWriteKeepsOldStateAndRemovesTemporaryFile) {
    test::TempDir dir;
    fs::path target = dir / "a.wav.sondrel.json";
    // A file can't be renamed over a folder, so the write fails at its last step, after the new
    // text was prepared. The file inside shows the target is untouched, and the listing shows the
    // temporary file was cleaned up.
    fs::create_directory(target);
    write_file(target / "keep", "x");
    auto written = write_saved_cuts(sample_saved_cuts(), target);
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message().empty());
    EXPECT_EQ(read_file(target / "keep"), "x");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.wav.sondrel.json"});
}

TEST(SavedCutsFile, SidecarPathMovesOlderNameOnlyWhenCurrentIsAbsent) {
    test::TempDir dir;
    fs::path recording = dir / "x.wav";
    write_file(dir / "x.wav.tamsel.json", "older");
    // sidecar_path does more than build a name: with just the older file there, it renames that
    // file to the current name, content included.
    EXPECT_EQ(sidecar_path(recording), dir / "x.wav.sondrel.json");
    EXPECT_EQ(read_file(dir / "x.wav.sondrel.json"), "older");
    EXPECT_FALSE(fs::exists(dir / "x.wav.tamsel.json"));

    // With both names present the current file wins. Neither file is changed, so nothing the user
    // has is overwritten.
    write_file(dir / "x.wav.tamsel.json", "stale");
    EXPECT_EQ(sidecar_path(recording), dir / "x.wav.sondrel.json");
    EXPECT_EQ(read_file(dir / "x.wav.sondrel.json"), "older");
    EXPECT_EQ(read_file(dir / "x.wav.tamsel.json"), "stale");
}

TEST(SavedCutsFile, SetAsideKeepsEveryEarlierCopyAndNamesItsOwn) {
    test::TempDir dir;
    fs::path file = dir / "x.wav.sondrel.json";
    // With no file to set aside the call succeeds and holds no note, which callers must tell apart
    // from an error.
    auto nothing = set_aside_saved_cuts(file, "a fresh start was asked for");
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    // The order in which names are taken: the first copy has no number and the second starts at 2.
    const std::vector<std::string> copies = {"x.wav.sondrel.json.bak", "x.wav.sondrel.json.2.bak",
                                             "x.wav.sondrel.json.3.bak"};
    // Writes the file, sets it aside and checks the note and the move. A failed ASSERT leaves just
    // this lambda, so the test goes on with its later checks.
    auto set_aside = [&](const std::string& content, const std::string& kept_as) {
        write_file(file, content);
        auto note = set_aside_saved_cuts(file, "a fresh start was asked for");
        ASSERT_TRUE(note) << note.error().message();
        ASSERT_TRUE(note->has_value());
        EXPECT_EQ(**note, "Ignored the saved cuts (a fresh start was asked for); they're kept as " +
                              kept_as);
        EXPECT_FALSE(fs::exists(file));
    };
    for (std::size_t round = 0; round < copies.size(); ++round) {
        SCOPED_TRACE(round);
        set_aside(fmt::format("cuts {}", round), copies[round]);
        // Rereads the earlier copies too: after round 2 the three files must hold "cuts 0", "cuts
        // 1" and "cuts 2", so a new copy can't have replaced an older one.
        for (std::size_t earlier = 0; earlier <= round; ++earlier)
            EXPECT_EQ(read_file(dir / copies[earlier]), fmt::format("cuts {}", earlier));
    }

    // A name the user freed is taken again; the copies still there stay as they are.
    fs::remove(dir / copies[0]);
    set_aside("cuts 3", copies[0]);
    EXPECT_EQ(read_file(dir / copies[0]), "cuts 3");
    EXPECT_EQ(read_file(dir / copies[1]), "cuts 1");
    EXPECT_EQ(read_file(dir / copies[2]), "cuts 2");
    // The listing is in byte order, where "2" and "3" sort before the "b" of "bak".
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"x.wav.sondrel.json.2.bak", "x.wav.sondrel.json.3.bak",
                                        "x.wav.sondrel.json.bak"}));
}

TEST(SavedCutsFile, LoadReadsBackWhatWasWritten) {
    test::TempDir dir;
    fs::path file = dir / "a.wav.sondrel.json";
    // A missing file is no error: the result holds an empty optional. Hence the two checks on each
    // load, first for failure and then for a value.
    auto nothing = load_saved_cuts(file);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    SavedCuts saved = sample_saved_cuts();
    ASSERT_TRUE(write_saved_cuts(saved, file));
    auto loaded = load_saved_cuts(file);
    ASSERT_TRUE(loaded && loaded->has_value()) << (loaded ? "" : loaded.error());
    EXPECT_EQ((*loaded)->release_id, saved.release_id);
    EXPECT_EQ((*loaded)->recordings, saved.recordings);
    EXPECT_TRUE(sides_equal((*loaded)->sides, saved.sides));

    // Something that exists but can't be read is an error, unlike the missing file above, and the
    // text is the system's own.
    fs::create_directory(dir / "folder.json");
    auto unreadable = load_saved_cuts(dir / "folder.json");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "Is a directory");
}

TEST(SavedCutsFile, LoadNeverWaitsOnNorReadsWhatIsNoRegularFileOrTooLarge) {
    test::TempDir dir;
    // Valid text padded to exactly the bound loads; one byte more is never read.
    std::string padded = saved_cuts_json(sample_saved_cuts()).value();
    // JSON allows white space after the value, so the padding changes the size and not the
    // meaning.
    padded.resize(kMaxSavedCutsBytes, ' ');
    write_file(dir / "at-bound.json", padded);
    auto at_bound = load_saved_cuts(dir / "at-bound.json");
    ASSERT_TRUE(at_bound && at_bound->has_value()) << (at_bound ? "" : at_bound.error());
    EXPECT_EQ((*at_bound)->release_id, sample_saved_cuts().release_id);

    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Row rows[] = {
        {"fifo.json", test::make_fifo, "not a regular file"},
        {"socket.json", test::make_socket, "not a regular file"},
        {"past-bound.json",
         [](const fs::path& path) {
             // The file has to exist before it can be resized. Growing it fills it with zero
             // bytes, which are no valid JSON, so getting the size message rather than a parse
             // error shows the text was not parsed.
             write_file(path, "");
             fs::resize_file(path, kMaxSavedCutsBytes + 1);
         },
         "File too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = dir / row.name;
        row.make(path);
        auto loaded = test::call_beside_fifo(path, [&] { return load_saved_cuts(path); });
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), row.reason);
    }
}

// Gives "ok" for text that parses, so a row that is wrongly accepted fails with a readable
// difference.
std::string parse_error(std::string_view text) {
    auto parsed = parse_saved_cuts(text);
    return parsed ? std::string("ok") : parsed.error();
}

// Unknown keys are skipped at the top level and inside a side, nested values included, and a
// missing start_flagged reads as false.
TEST(SavedCutsJson, ReadsOptionalKeysUnknownKeysAndArrays) {
    auto parsed = parse_saved_cuts(
        R"({"extra": {"deep": [1, {"x": null}]}, "version": 1, "release_id": 7, "recordings": [],
            "sides": [{"name": "A", "file_index": 0, "start": 1, "end": 9, "cuts": [],
                       "track_count": 1, "mapping_flagged": true, "note": "x"}]})");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->sides.size(), 1u);
    EXPECT_FALSE(parsed->sides[0].start_flagged);
    EXPECT_TRUE(parsed->sides[0].mapping_flagged);

    // Arrays give the fields in declaration order without names. The time is 2^128 - 1, the
    // largest value that fits, and the side stops after seven elements because start_flagged may
    // be left out here too.
    auto arrays = parse_saved_cuts(
        R"([1, 7, [["/m/a.wav", 3, 340282366920938463463374607431768211455, "00"]],
            [["A", 0, 1, 9, [[5, 0.5, true, false]], 2, false]]] )");
    ASSERT_TRUE(arrays) << arrays.error();
    EXPECT_EQ(arrays->recordings[0].modified_ns, ~Uint128{0});
    EXPECT_EQ(arrays->sides[0].cuts[0].frame, 5u);
    EXPECT_EQ(arrays->sides[0].cuts[0].confidence, 0.5);
}

TEST(SavedCutsJson, RefusesBrokenFiles) {
    struct Row {
        const char* what;
        const char* text;
        const char* error;
    };
    // Columns count from 1 and are part of the expected text. They don't all point at the start of
    // the fault: the duplicate key is reported at the colon after it, and the missing key at the
    // closing brace. A bad 128-bit time is reported at its first character, column 19, while the
    // bad 64-bit frame at columns 22 and 23 is reported just past it, at 24. The time past 128
    // bits is exactly 2^128, one more than the largest accepted. "8 elements" counts the optional
    // start_flagged.
    std::vector<Row> rows = {
        {"duplicate key", R"({"version": 1, "version": 1})",
         "duplicate field `version` at line 1 column 25"},
        {"missing key", R"({"version": 1, "release_id": 2, "recordings": []})",
         "missing field `sides` at line 1 column 49"},
        {"missing cut key", R"([1, 2, [], [["A", 0, 1, 9, [{"frame": 5}], 2, false]]])",
         "missing field `confidence` at line 1 column 40"},
        {"trailing characters", R"([1, 2, [], []] x)", "trailing characters at line 1 column 16"},
        {"short array", R"([1, 2, [["/a", 1, 2]], []])",
         "invalid length 3, expected struct Recording with 4 elements at line 1 column 20"},
        {"short side", R"([1, 2, [], [["A", 0, 1, 9, []]]])",
         "invalid length 5, expected struct SideState with 8 elements at line 1 column 30"},
        {"not an object", R"("sides")",
         "invalid type: string \"sides\", expected struct SavedCuts at line 1 column 1"},
        {"negative time", R"([1, 2, [["/a", 1, -2, "00"]], []])",
         "invalid type: integer `-2`, expected u128 at line 1 column 19"},
        {"fractional time", R"([1, 2, [["/a", 1, 2.5, "00"]], []])",
         "invalid type: floating point `2.5`, expected u128 at line 1 column 19"},
        {"time past 128 bits",
         R"([1, 2, [["/a", 1, 340282366920938463463374607431768211456, "00"]], []])",
         "number out of range at line 1 column 19"},
        {"negative frame", R"([1, 2, [], [["A", 0, -1, 9, [], 1, false]]])",
         "invalid value: integer `-1`, expected u64 at line 1 column 24"},
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(parse_error(row.text), row.error);
    }
}

}  // namespace
}  // namespace sondrel
