/*
 * Runs real exports into a temporary folder and judges them by the returned report, the files on
 * disk and the recorded progress. The shared fixture holds a release of four tracks on two sides.
 * A test changes the release, the analysis or the settings, plants files where the export will
 * write, calls export_tracks and compares the outcome. Where an export has to leave the disk as it
 * was, a listing of the tree is taken after the last planted file and compared once the export has
 * failed. Finished audio is checked with outside tools such as flac, metaflac and sox, so the
 * exporter does not vouch for itself.
 */
#include "core/export/export_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/export/export_commit.hpp"
#include "core/export/peak_meters.hpp"
#include "core/settings/config_keys.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace export_driver_test {

namespace fs = std::filesystem;
using test::read_file;
using test::RecordingSink;
using test::tree_listing;

// Tests compare these bytes as they are. They also serve as the PNG cover, because the flag in
// CoverArt picks the extension of the folder file, not the content.
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xD9};

// The template text must parse: a failed expectation is recorded but does not stop the function,
// and the result is dereferenced on the next statement.
ExportSettings settings_for(const fs::path& out_dir,
                            std::string_view template_text = kDefaultOutputTemplate) {
    auto parsed = Template::parse(template_text);
    EXPECT_TRUE(parsed.has_value());
    // The values go by position: folder, template, no cover, FLAC on, then normalize, true_peak,
    // to_24_bit and overwrite off, and an empty journal folder. Tests switch on what they need
    // afterwards.
    return ExportSettings{
        out_dir, std::move(*parsed), std::nullopt, true, false, false, false, false, {}};
}

// Makes the missing parent folders first, so a test can occupy a target before any export has
// created the album folder, or turn a target's own name into a folder by planting a file below it.
void put_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    test::write_file(path, bytes);
}

class ExportDriver : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the temporary folder has to come before
    // the paths and the analysis derived from it. It is also destroyed last.
    test::TempDir dir;
    fs::path out = dir / "out";
    Release release = test::two_side_release();
    Analysis analysis = test::two_side_analysis(dir.path());
    // Where the default template puts the fixture's release. The expected paths in the tests are
    // built on it.
    fs::path album = out / "Artist" / "1979 - Album";
};

// Covers the plain path: no gain, 16-bit FLAC, and a cover that is both embedded in each track and
// written once to the album folder.
TEST_F(ExportDriver, WritesTheDefaultTemplateWithACoverPerFolder) {
    ExportSettings settings = settings_for(out);
    settings.cover = CoverArt{kJpeg, false};
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();

    const char* names[] = {"01 Title.flac", "02 Second.flac", "03 Third.flac", "04 Fourth.flac"};
    ASSERT_EQ(report->tracks.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const WrittenTrack& track = report->tracks[i];
        EXPECT_EQ(track.path, album / names[i]);
        EXPECT_EQ(track.track, i + 1);
        // Track numbers count from one but recordings from zero. Two tracks share a side, so
        // indexes 0 and 1 give recording 0, and 2 and 3 give recording 1. Each track is half of a
        // side of 44100 frames, hence 22050.
        EXPECT_EQ(track.recording, i / 2);
        EXPECT_EQ(track.frames, 22050u);
        EXPECT_EQ(track.output_bits, 16);
        EXPECT_FALSE(track.dithered);
        test::run_ok({"flac", "-t", "-s", track.path.string()});
        std::string tags = test::run_ok({"metaflac", "--export-tags-to=-", track.path.string()});
        EXPECT_NE(tags.find("TITLE=" + release.tracks[i].title + "\n"), std::string::npos);
        EXPECT_NE(tags.find("TRACKNUMBER=" + std::to_string(i + 1) + "\n"), std::string::npos);
        EXPECT_NE(tags.find("ALBUM=Album\n"), std::string::npos);
        // Type 3 is the front cover in FLAC's picture block. The folder image written beside the
        // tracks does not replace the embedded one.
        std::string pictures =
            test::run_ok({"metaflac", "--list", "--block-type=PICTURE", track.path.string()});
        EXPECT_NE(pictures.find("type: 3 (Cover (front))"), std::string::npos);
    }
    EXPECT_EQ(report->covers, std::vector<fs::path>{album / "folder.jpg"});
    EXPECT_EQ(read_file(album / "folder.jpg"), std::string(kJpeg.begin(), kJpeg.end()));
    EXPECT_EQ(report->gain_db, std::nullopt);
    EXPECT_FALSE(report->true_peak);

    // Temporary names look like ".01 Title.flac.part.flac", so a search for ".part" finds one that
    // was not renamed.
    EXPECT_EQ(tree_listing(out).find(".part"), std::string::npos) << tree_listing(out);
    std::vector<std::uint64_t> numbers;
    for (const Progress& p : sink.reports()) {
        auto* writing = std::get_if<Progress::Writing>(&p.value);
        ASSERT_NE(writing, nullptr) << "only writing is reported without normalising";
        EXPECT_EQ(writing->of, 4u);
        EXPECT_EQ(writing->name, names[writing->track - 1]);
        numbers.push_back(writing->track);
    }
    // Workers may report their tracks in any order, so the numbers are sorted first. What counts
    // is that each of the four was announced exactly once.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// The template opens with the side, so the tracks fall into two folders and the cover is needed in
// both. It also checks the WAV output, as FLAC is off.
TEST_F(ExportDriver, CoversGoToEveryFolderInOrderOfFirstUse) {
    // Side B ends early; the rest of its recording is audible hidden audio, a track of its own.
    SideAnalysis& b = analysis.sides[1];
    // The side is replaced whole, so the hidden audio must be set after it. Side B now has 33000
    // frames for tracks 3 and 4, and the hidden part runs from 33000 to 44100, which gives the
    // 11100 frames expected below.
    b = test::even_side("B", 1, 33000, 2, 2);
    b.hidden_audio = HiddenAudio{0.8, 1.0, 33000, 44100, false};
    ExportSettings settings = settings_for(out, "{side}/{track} {title}.{ext}");
    settings.cover = CoverArt{kJpeg, true};
    settings.flac = false;
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    ASSERT_EQ(report->tracks.size(), 5u);
    // The release names four tracks, so the hidden one follows as number 5 and raises the total to
    // 5. It has no title there and is written as "Untitled", in the folder of its own side.
    const WrittenTrack& hidden = report->tracks[4];
    EXPECT_EQ(hidden.path, out / "B" / "05 Untitled.wav");
    EXPECT_TRUE(hidden.hidden);
    EXPECT_EQ(hidden.frames, 11100u);
    // TIT2 and TRCK are the ID3 frames for title and track number. They are read with mutagen
    // because metaflac handles FLAC files only.
    std::string tags =
        test::run_ok({"/usr/bin/python3", "-c",
                      "import mutagen.wave,sys; t=mutagen.wave.WAVE(sys.argv[1]).tags;"
                      "print(t['TIT2'], t['TRCK'])",
                      hidden.path.string()});
    EXPECT_EQ(tags, "Untitled 5/5\n");
    EXPECT_EQ(report->covers,
              (std::vector<fs::path>{out / "A" / "folder.png", out / "B" / "folder.png"}));
    EXPECT_EQ(report->tracks[2].path, out / "B" / "03 Third.wav");
    std::string info = test::run_ok({"soxi", report->tracks[2].path.string()});
    EXPECT_NE(info.find("Sample Encoding: 16-bit Signed Integer PCM"), std::string::npos) << info;
}

// Two tracks and the cover are already in place. The error has to list all of them at once, tracks
// in album order and then the cover, not stop at the first.
TEST_F(ExportDriver, RefusesExistingTargetsWithoutOverwriteAndChangesNothing) {
    put_file(album / "02 Second.flac", "old");
    put_file(album / "folder.jpg", "old cover");
    // A link that leads nowhere still occupies the name. A check that follows links, as fs::exists
    // does, would call this target free.
    fs::create_directory_symlink("nowhere", album / "04 Fourth.flac");
    std::string before = tree_listing(dir.path());

    ExportSettings settings = settings_for(out);
    settings.cover = CoverArt{kJpeg, false};
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message(),
              "these files already exist (use --overwrite to replace them):\n  " +
                  (album / "02 Second.flac").string() + "\n  " +
                  (album / "04 Fourth.flac").string() + "\n  " + (album / "folder.jpg").string());
    EXPECT_EQ(tree_listing(dir.path()), before);
    // No report at all means the refusal came before the first track was begun.
    EXPECT_TRUE(sink.reports().empty());
}

TEST_F(ExportDriver, CancellingAfterTheFirstTrackLeavesNothingBehind) {
    // The output folder exists beforehand with a file in it, so the cleanup must take away the
    // album folders it made and still stop at this one.
    put_file(out / "unrelated.txt", "keep");
    std::string before = tree_listing(dir.path());
    RecordingSink sink;
    // Says yes as soon as one report is recorded, so the export is stopped after it has begun to
    // write and there is something to clean up.
    sink.cancel_when = [](const std::vector<Progress>& reports) { return !reports.empty(); };
    auto report = export_tracks(analysis, release, settings_for(out), sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message(), "cancelled; nothing written");
    EXPECT_EQ(tree_listing(dir.path()), before);
}

// The first two targets are files that can be replaced, the third is a folder that cannot. The
// failure at the third must bring the first two back with their old bytes and leave no fourth
// track, which did not exist before.
TEST_F(ExportDriver, AFolderInTheWayRestoresTheReplacedFiles) {
    put_file(album / "01 Title.flac", "old one");
    put_file(album / "02 Second.flac", "old two");
    put_file(album / "03 Third.flac" / "inside.txt", "a folder's file");
    std::string before = tree_listing(dir.path());

    ExportSettings settings = settings_for(out);
    settings.overwrite = true;
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_FALSE(report.has_value());
    // "Is a directory" is the system's own text for the failed step, passed on behind the path.
    EXPECT_EQ(report.error().message(),
              "could not write " + (album / "03 Third.flac").string() + ": Is a directory");
    EXPECT_EQ(tree_listing(dir.path()), before);
    EXPECT_EQ(read_file(album / "01 Title.flac"), "old one");
    EXPECT_EQ(read_file(album / "02 Second.flac"), "old two");
}

TEST_F(ExportDriver, OverwriteReplacesFilesAndLinksAndLeavesNoBackup) {
    put_file(album / "01 Title.flac", "old one");
    // If the export wrote through this link, track 2 would land in the file of track 1. The
    // dangling cover link below would likewise create a file called "nowhere".
    fs::create_symlink("01 Title.flac", album / "02 Second.flac");
    fs::create_symlink("nowhere", album / "folder.jpg");
    ExportSettings settings = settings_for(out);
    settings.overwrite = true;
    settings.cover = CoverArt{kJpeg, false};
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    for (const auto& track : report->tracks) {
        // is_symlink looks at the name itself, so it tells a replaced link from one that was kept
        // and written through.
        EXPECT_FALSE(fs::is_symlink(track.path));
        test::run_ok({"flac", "-t", "-s", track.path.string()});
    }
    EXPECT_FALSE(fs::is_symlink(album / "folder.jpg"));
    std::string listing = tree_listing(out);
    EXPECT_EQ(listing.find(".part"), std::string::npos) << listing;
}

// Paths are compared without regard to letter case, since names such as "Title.flac" and
// "TITLE.flac" are one file on some file systems. The refusal comes before anything is written.
TEST_F(ExportDriver, RefusesTwoTracksOnOnePath) {
    struct Row {
        const char* name;
        std::string template_text;
        std::string upper_title;  // replaces the second track's title when set
        bool cover;
        fs::path collides;
    };
    // The error shows the spelling of the later path: "Title" followed by "TITLE" is reported as
    // "TITLE.flac", and a track "FOLDER.jpg" against the cover as "folder.jpg". In the first row
    // all four tracks map to "Album.flac".
    const Row rows[] = {
        {"no track or title", "{album}.{ext}", "", false, "Album.flac"},
        {"letter case only", "{artist}/{title}.{ext}", "TITLE", false, "Artist/TITLE.flac"},
        {"a cover on a track", "{title}.jpg", "folder", true, "folder.jpg"},
        {"a cover on a track, letter case only", "{title}.jpg", "FOLDER", true, "folder.jpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Release changed = release;
        if (!row.upper_title.empty()) changed.tracks[1].title = row.upper_title;
        ExportSettings settings = settings_for(out, row.template_text);
        if (row.cover) settings.cover = CoverArt{kJpeg, false};
        std::string before = tree_listing(dir.path());
        RecordingSink sink;
        auto report = export_tracks(analysis, changed, settings, sink);
        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(report.error().message(), "two tracks would be written to " +
                                                (out / row.collides).string() +
                                                "; add {track} or {title} to the output template");
        EXPECT_EQ(tree_listing(dir.path()), before);
    }
}

// Unlike two tracks, two covers on one path hold the same bytes, so they are no conflict. One
// folder gets one cover, and folders that differ only in case are each listed. The four titles
// stay distinct, so no track collides.
TEST_F(ExportDriver, CoversOnOnePathAreOneCoverNotACollision) {
    struct Row {
        const char* name;
        std::vector<std::string> artists;  // of the four tracks
        std::vector<fs::path> covers;
    };
    const Row rows[] = {
        {"folders differing in letter case",
         {"The Band", "The Band", "the band", "the band"},
         {out / "The Band" / "folder.jpg", out / "the band" / "folder.jpg"}},
        {"one folder",
         {"The Band", "The Band", "The Band", "The Band"},
         {out / "The Band" / "folder.jpg"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Overwrite is off and both rows write to "The Band", so files left by the first row would
        // make the second one fail as existing.
        fs::remove_all(out);
        Release changed = release;
        for (std::size_t i = 0; i < 4; ++i) changed.tracks[i].artist = row.artists[i];
        ExportSettings settings = settings_for(out, "{artist}/{title}.{ext}");
        settings.cover = CoverArt{kJpeg, false};
        RecordingSink sink;
        auto report = export_tracks(analysis, changed, settings, sink);
        ASSERT_TRUE(report.has_value()) << report.error().message();
        EXPECT_EQ(report->covers, row.covers);
        for (const auto& cover : row.covers)
            EXPECT_EQ(read_file(cover), std::string(kJpeg.begin(), kJpeg.end()));
    }
}

// Working names are predictable, so something may already sit there. Each one gets a link, and the
// export has to clear it and not write through it.
TEST_F(ExportDriver, NeverFollowsALinkPlantedAtATemporaryOrBackupName) {
    put_file(dir / "victim", "victim");
    const char* names[] = {"01 Title.flac", "02 Second.flac", "03 Third.flac", "04 Fourth.flac",
                           "folder.jpg"};
    for (bool replacing : {false, true}) {
        // The two link targets catch different mistakes: writing through a link to "victim" would
        // change its bytes, and writing through one to "absent" would create that file.
        for (const fs::path& target : {dir / "victim", dir / "absent"}) {
            SCOPED_TRACE(std::string(replacing ? "replacing, " : "new, ") + target.string());
            fs::remove_all(out);
            fs::create_directories(album);
            for (const char* name : names) {
                fs::path final_path = album / name;
                if (replacing) put_file(final_path, "old");
                fs::create_symlink(target, backup_path(final_path));
                // Tracks and covers build their temporary names with separate functions. The
                // string_view makes this a comparison of text, where two plain char pointers would
                // compare addresses.
                fs::create_symlink(target, std::string_view(name) == "folder.jpg"
                                               ? temporary_cover_path(final_path)
                                               : temporary_track_path(final_path, "flac"));
            }
            ExportSettings settings = settings_for(out);
            settings.cover = CoverArt{kJpeg, false};
            settings.overwrite = replacing;
            RecordingSink sink;
            auto report = export_tracks(analysis, release, settings, sink);
            ASSERT_TRUE(report.has_value()) << report.error().message();
            EXPECT_EQ(read_file(dir / "victim"), "victim");
            // symlink_status does not follow links, so even a dangling link at this name would
            // count as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "absent")));
            for (const auto& track : report->tracks) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(track.path)));
                test::run_ok({"flac", "-t", "-s", track.path.string()});
            }
            EXPECT_EQ(read_file(album / "folder.jpg"), std::string(kJpeg.begin(), kJpeg.end()));
            // The planted links must be gone as well, including those at backup names when nothing
            // was replaced.
            for (const auto& entry : fs::directory_iterator(album))
                EXPECT_NE(entry.path().filename().string().front(), '.') << tree_listing(out);
        }
    }
}

TEST_F(ExportDriver, ATitleNamingAnotherTracksTemporaryOrBackupFileCannotCollide) {
    struct Row {
        const char* name;
        std::string template_text;
        std::string first_title;
        fs::path first, second;  // under `out`
    };
    // In the first row the title ".Second.flac.part" plus ".flac" is exactly the temporary name
    // for "Second.flac". In the second, the bare title ".Second.old.part" is the backup name for
    // "Second".
    const Row rows[] = {
        {"the temporary file", "{title}.{ext}", ".Second.flac.part", ".Second.flac.part.flac",
         "Second.flac"},
        {"the backup", "{title}", ".Second.old.part", ".Second.old.part", "Second"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(out);
        // The second target already exists, so the export replaces it and the backup name comes
        // into play.
        put_file(out / row.second, "old second");
        Release changed = release;
        changed.tracks[0].title = row.first_title;
        ExportSettings settings = settings_for(out, row.template_text);
        settings.overwrite = true;
        RecordingSink sink;
        auto report = export_tracks(analysis, changed, settings, sink);
        ASSERT_TRUE(report.has_value()) << report.error().message();
        ASSERT_EQ(report->tracks[0].path, out / row.first);
        ASSERT_EQ(report->tracks[1].path, out / row.second);
        for (std::size_t i = 0; i < 2; ++i) {
            const fs::path& path = report->tracks[i].path;
            std::string tags = test::run_ok({"metaflac", "--export-tags-to=-", path.string()});
            // Both files could exist with their contents swapped or one written over the other, so
            // the title inside each is checked against its own track.
            EXPECT_NE(tags.find("TITLE=" + changed.tracks[i].title + "\n"), std::string::npos)
                << path;
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const auto& track : report->tracks) expected.push_back(track.path.filename());
        std::sort(expected.begin(), expected.end());
        // The folder must hold the reported tracks and nothing more. Both lists are sorted because
        // a directory is read in no fixed order.
        EXPECT_EQ(names, expected) << tree_listing(out);
    }
}

TEST_F(ExportDriver, NormalisesTheAlbumPeakToMinusOneDecibel) {
    fs::path quiet = dir / "quiet.wav";
    test::make_recording(quiet, 1.0, 0.5);
    // Confirms the input before the gain is judged: a peak of 0.5 is -6.02 dB, so reaching -1 dB
    // takes 5.02 dB.
    auto peak = scan_sample_peak(quiet, 0, 44100);
    ASSERT_TRUE(peak.has_value());
    ASSERT_NEAR(*peak, 0.5, 1e-4);
    // Both recordings are replaced because one gain is used for the whole album, and a louder one
    // left in place would lower it.
    analysis.recordings[0].path = quiet;
    analysis.recordings[1].path = quiet;

    ExportSettings settings = settings_for(out);
    settings.normalize = true;
    settings.to_24_bit = true;
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->gain_db, 5.02);
    ASSERT_FALSE(sink.reports().empty());
    // The gain depends on the loudest sample of the album, so measuring has to be reported before
    // any track is written.
    EXPECT_EQ(sink.reports().front(), Progress(Progress::Measuring{}));
    for (const auto& track : report->tracks) {
        EXPECT_EQ(track.output_bits, 24);
        // Scaled samples no longer fall on whole steps, so dither is applied at 24 bits too.
        EXPECT_TRUE(track.dithered);
    }
    std::string stat = test::run_ok({"sox", report->tracks[0].path.string(), "-n", "stat"});
    // Finds the label in the output of sox and reads the number after the next colon. stod skips
    // the padding and stops at the line's end.
    auto field = [&](std::string_view name) {
        std::size_t at = stat.find(name);
        EXPECT_NE(at, std::string::npos) << stat;
        return std::stod(stat.substr(stat.find(':', at) + 1));
    };
    // -1 dB as an amplitude, about 0.8913.
    const double target = std::pow(10.0, -1.0 / 20.0);
    EXPECT_NEAR(field("Maximum amplitude"), target, 1e-4);
}

// The recording already peaks at -1 dB, so no gain is due. The export must then report none and
// keep the samples as they are, not multiply by one and add dither.
TEST_F(ExportDriver, AnAlbumAtTheTargetIsCopiedBitForBit) {
    fs::path loud = dir / "loud.wav";
    test::make_recording(loud, 1.0, std::pow(10.0, -1.0 / 20.0));
    analysis.recordings[0].path = loud;
    analysis.recordings[1].path = loud;
    analysis.sides.resize(1);
    analysis.sides[0].tracks.resize(1);
    // The single remaining track is stretched from half the side to all 44100 frames, so that it
    // can be compared with an encoding of the whole file.
    analysis.sides[0].tracks[0].end_frame = 44100;

    ExportSettings settings = settings_for(out);
    settings.normalize = true;
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->gain_db, std::nullopt);
    EXPECT_FALSE(report->tracks[0].dithered);

    fs::path reference = dir / "reference.flac";
    test::run_ok({"flac", "-s", "-o", reference.string(), loud.string()});
    // This MD5 is taken over the decoded samples, so tags and compression settings do not affect
    // the comparison.
    EXPECT_EQ(test::run_ok({"metaflac", "--show-md5sum", report->tracks[0].path.string()}),
              test::run_ok({"metaflac", "--show-md5sum", reference.string()}));
}

TEST_F(ExportDriver, AReadErrorRollsBackTheFoldersItCreated) {
    fs::path shorter = dir / "short.wav";
    test::make_recording(shorter, 0.75);
    // Only the path changes, so the analysis still expects 44100 frames where the file has 33075.
    // Track 3 ends at 22050 and can be read; track 4 runs past the end of the file and fails.
    analysis.recordings[1].path = shorter;
    RecordingSink sink;
    std::string before = tree_listing(dir.path());
    auto report = export_tracks(analysis, release, settings_for(out), sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message(),
              shorter.string() + ": damaged audio file: the file ends before the track does");
    EXPECT_EQ(tree_listing(dir.path()), before);
    // Here the output folder did not exist before, so it has to go as well.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportDriver, ReportsAnInterruptedExportItLeftAloneAndStillWrites) {
    // A journal from elsewhere naming the user's notes as the backup of a committed track.
    const fs::path notes = dir / "notes.txt";
    put_file(notes, "the user's notes");
    const fs::path journals = dir / "config" / "export-journals";
    const fs::path track = album / "01 Title.flac";
    // The identity recorded for the backup is the real one of the notes, so it matches. Only the
    // path shows that the export did not make this file. In the Committed stage backups are due
    // for deletion, so following this journal would delete the notes.
    CommitRecord record{{CommitPair{album / ".01 Title.flac.part.flac", track, notes,
                                    FileIdentity{1, 2, 3}, file_identity(notes)}},
                        {},
                        CommitStage::Committed};
    const fs::path journal = journals / "left.journal";
    put_file(journal, journal_text(record));

    ExportSettings settings = settings_for(out);
    // settings_for leaves the journal folder empty, so it has to be set for the export to come
    // across the planted journal.
    settings.journal_dir = journals;
    RecordingSink sink;
    auto report = export_tracks(analysis, release, settings, sink);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // The leftover is a warning in a successful report, not an error: it must not block the new
    // export.
    EXPECT_EQ(report->warnings,
              std::vector<std::string>{
                  "an interrupted export was left as it was: " + notes.string() +
                  " is not a file it made; check the album it was writing, then delete " +
                  journal.string()});
    EXPECT_EQ(read_file(notes), "the user's notes");
    EXPECT_EQ(read_file(journal), journal_text(record));
    // One entry means the planted journal stayed and the new export removed its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(journals), fs::directory_iterator()), 1);
    test::run_ok({"flac", "-t", "-s", track.string()});
}

}  // namespace export_driver_test
}  // namespace sondrel
