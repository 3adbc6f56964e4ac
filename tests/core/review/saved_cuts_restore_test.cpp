/*
 * Saves review cuts to a JSON sidecar beside temporary recordings and opens them again, checking
 * when they are restored, reported as absent or refused with a reason. Fixture supplies matching
 * recordings, analysis and sides; a test typically calls save(), may disturb the disk or the
 * paths, then opens the sidecar and looks at which alternative the outcome holds. A refused file
 * goes on to set_aside_saved_cuts(), which moves it to a backup name. saved_release_id() is
 * checked as a way to learn the release from the recordings alone.
 */
#include "core/review/saved_cuts_restore.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/review/review_fixture.hpp"
#include "core/review/saved_cuts.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace saved_cuts_restore_test {
namespace fs = std::filesystem;
using test::analysis_of;
using test::default_options;
using test::read_file;
using test::recording_of;
using test::secs;
using test::SidePlan;
using test::write_file;

// Used by default for both saving and opening, so the release matches unless a test saves another,
// such as 7.
constexpr std::uint64_t kRelease = 249504;

// Two recordings in a folder, their analysis, and saved cuts that fit it with one cut moved.
struct Fixture {
    test::TempDir dir;
    std::vector<fs::path> recorded;  // as analysed
    // Kept apart from recorded, so a test can rename, reorder or drop what is given while save()
    // and analysis() go on using the old paths.
    std::vector<fs::path> files;     // as given when opening
    fs::path sidecar;

    // The files hold short text and no audio, since the analysis is built in code. The sidecar
    // takes its name from the first recording.
    Fixture() {
        recorded = {dir / "a.wav", dir / "b.wav"};
        files = recorded;
        write_file(files[0], "first recording");
        write_file(files[1], "second recording");
        sidecar = sidecar_path(files[0]);
    }

    Analysis analysis() const {
        return analysis_of(
            {recording_of(secs(100), {}, recorded[0]), recording_of(secs(100), {}, recorded[1])},
            {SidePlan{"A", 0, secs(1), secs(90), {secs(30), secs(60)}},
             SidePlan{"B", 1, secs(1), secs(90), {secs(45)}}});
    }

    // Starts from what review_from_analysis() makes of the same analysis, so names, track counts
    // and recording indexes fit on opening; A's first cut is at 31 s instead of 30 s.
    std::vector<SideState> edited_sides() const {
        std::vector<SideState> sides = review_from_analysis(analysis(), default_options()).sides;
        sides[0].cuts[0] = CutState{secs(31), 1.0, false, true};
        return sides;
    }

    // ASSERT_TRUE returns from this function only, so a failed save is reported but the calling
    // test runs on.
    void save(std::vector<SideState> sides, std::uint64_t release = kRelease) const {
        auto saved = new_saved_cuts(release, recorded, std::move(sides));
        ASSERT_TRUE(saved);
        ASSERT_TRUE(write_saved_cuts(*saved, sidecar));
    }

    SavedCutsOutcome open(FreshStart fresh = FreshStart::No) const {
        return open_saved_cuts(sidecar, kRelease, files, analysis(), default_options(), fresh);
    }
};

TEST(SavedCutsRestore, RestoresSavedSidesWithoutEdits) {
    Fixture f;
    EXPECT_TRUE(std::holds_alternative<SavedCutsOutcome::NoSavedCuts>(f.open().value));
    f.save(f.edited_sides());
    SavedCutsOutcome outcome = f.open();
    auto* restored = std::get_if<SavedCutsOutcome::Restored>(&outcome.value);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(sides_equal(restored->review.sides, f.edited_sides()));
    EXPECT_FALSE(has_edits(restored->review));
    EXPECT_EQ(saved_release_id(f.files), kRelease);
}

// File names and contents count, not folders: the analysis here still names the old folder, and
// the saved cuts must be restored all the same.
TEST(SavedCutsRestore, FollowsRecordingsMovedWithTheirFile) {
    Fixture f;
    f.save(f.edited_sides());
    test::TempDir elsewhere;
    std::vector<fs::path> moved;
    for (const fs::path& file : f.files) {
        moved.push_back(elsewhere / file.filename());
        // A rename keeps the modification time, which matters because a changed time alone makes
        // the saved cuts unusable.
        fs::rename(file, moved.back());
    }
    fs::rename(f.sidecar, elsewhere / f.sidecar.filename());
    SavedCutsOutcome outcome = open_saved_cuts(elsewhere / f.sidecar.filename(), kRelease, moved,
                                               f.analysis(), default_options(), FreshStart::No);
    EXPECT_TRUE(std::holds_alternative<SavedCutsOutcome::Restored>(outcome.value));
}

TEST(SavedCutsRestore, SetsAsideEveryUnusableFile) {
    struct Row {
        const char* what;
        std::function<void(Fixture&)> prepare;
        std::string reason;
        FreshStart fresh = FreshStart::No;
    };
    // The second row changes the case of one letter and leaves the length at 15 bytes, so
    // comparing sizes wouldn't notice it.
    std::vector<Row> rows = {
        {"touched recording",
         [](Fixture& f) {
             // Sets both file times to a fixed moment and leaves the bytes alone.
             struct timespec times[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
             ::utimensat(AT_FDCWD, f.files[1].c_str(), times, 0);
         },
         "b.wav has changed since they were saved"},
        {"changed bytes", [](Fixture& f) { write_file(f.files[0], "first recordinG"); },
         "a.wav has changed since they were saved"},
        {"deleted recording", [](Fixture& f) { fs::remove(f.files[1]); },
         "b.wav: No such file or directory"},
        {"other recordings", [](Fixture& f) { f.files.pop_back(); },
         "they were made for other recordings"},
        {"renamed recording",
         [](Fixture& f) {
             // The contents are the same and the new path is passed on, but the name no longer
             // matches the saved one.
             fs::rename(f.files[1], f.dir / "c.wav");
             f.files[1] = f.dir / "c.wav";
         },
         "they were made for other recordings"},
        {"other order", [](Fixture& f) { std::swap(f.files[0], f.files[1]); },
         "they were made for other recordings"},
        {"another release", [](Fixture& f) { f.save(f.edited_sides(), 7); },
         "they were made for Discogs release 7"},
        {"unknown version",
         [](Fixture& f) {
             std::string text = read_file(f.sidecar);
             // The replaced text is exactly 12 characters long. If the writer's spacing changed,
             // find() would return npos and replace() would throw.
             text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
             write_file(f.sidecar, text);
         },
         "unknown version 2"},
        {"duplicate key",
         [](Fixture& f) {
             // Column 45 comes just after the closing quote of the second release_id, so the
             // repeat is noticed before its value is read.
             write_file(f.sidecar, R"({"version": 1, "release_id": 1, "release_id": 1})");
         },
         "duplicate field `release_id` at line 1 column 45"},
        {"trailing characters",
         [](Fixture& f) { write_file(f.sidecar, read_file(f.sidecar) + "\n}"); },
         "trailing characters at line 61 column 1"},
        {"missing field",
         [](Fixture& f) {
             // Column 49 is the closing brace, where the object ends without recordings having
             // appeared.
             write_file(f.sidecar, R"({"version": 1, "release_id": 249504, "sides": []})");
         },
         "missing field `recordings` at line 1 column 49"},
        {"sides that do not fit",
         [](Fixture& f) {
             std::vector<SideState> sides = f.edited_sides();
             sides[1].name = "C";
             f.save(sides);
         },
         "side B doesn't fit the recordings"},
        {"a side short of cuts",
         [](Fixture& f) {
             // The text still parses; the refusal comes from A having three tracks but only one
             // cut left.
             std::vector<SideState> sides = f.edited_sides();
             sides[0].cuts.pop_back();
             f.save(sides);
         },
         "side A needs 1 more cut"},
        {"fresh start", [](Fixture&) {}, "a fresh start was asked for", FreshStart::Yes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row, because the row's sidecar is moved away at the end.
        Fixture f;
        f.save(f.edited_sides());
        row.prepare(f);
        // Read after prepare(), so the backup is compared with the disturbed text and not with
        // what was first saved.
        std::string before = read_file(f.sidecar);
        SavedCutsOutcome outcome = f.open(row.fresh);
        auto* ignored = std::get_if<SavedCutsOutcome::Ignored>(&outcome.value);
        ASSERT_TRUE(ignored);
        EXPECT_EQ(ignored->reason, row.reason);

        auto note = set_aside_saved_cuts(f.sidecar, ignored->reason);
        // Two layers have to be present: the call succeeded, and it returned a note.
        ASSERT_TRUE(note && note->has_value());
        EXPECT_EQ(**note, "Ignored the saved cuts (" + row.reason +
                              "); they're kept as a.wav.sondrel.json.bak");
        EXPECT_FALSE(fs::exists(f.sidecar));
        EXPECT_EQ(read_file(f.dir / "a.wav.sondrel.json.bak"), before);
    }
}

// A fresh start refuses an existing file, but without one the outcome is that there are no saved
// cuts. An empty list has no first recording to derive a sidecar from and gives no release.
TEST(SavedCutsRestore, FreshStartWithoutFileHasNothingToSetAside) {
    Fixture f;
    EXPECT_TRUE(
        std::holds_alternative<SavedCutsOutcome::NoSavedCuts>(f.open(FreshStart::Yes).value));
    EXPECT_FALSE(saved_release_id(f.files));
    EXPECT_FALSE(saved_release_id({}));
}

// No release is passed in, so the saved number comes back as long as the recordings match the
// saved list. One file fewer, or new bytes in b.wav, gives no release.
TEST(SavedCutsRestore, SavedReleaseIdNeedsUnchangedRecordings) {
    Fixture f;
    f.save(f.edited_sides(), 7);
    EXPECT_EQ(saved_release_id(f.files), 7u);  // any release, but only these recordings
    std::vector<fs::path> first_only = {f.files[0]};
    EXPECT_FALSE(saved_release_id(first_only));
    write_file(f.files[1], "changed");
    EXPECT_FALSE(saved_release_id(f.files));
}

}  // namespace saved_cuts_restore_test
}  // namespace sondrel
