// An export killed at any moment must leave every target its complete old or its complete new
// file, the album all old or all new once the next start or export has run, and the next export
// must tidy whatever the killed one left. The export runs in a forked child that is killed with
// SIGKILL, at a point of its progress or at an exact file step.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>

#include "core/export/export_commit.hpp"
#include "core/export/export_driver.hpp"
#include "core/settings/config_keys.hpp"
#include "support/export_fixture.hpp"
#include "support/kill_switch.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace sondrel {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// Tells the parent, through a pipe, when the export reaches a point; cancels nothing.
class SignallingSink : public ProgressSink {
public:
    enum class Point { FirstWriting, FinalCheck, Never };
    SignallingSink(int fd, Point point, std::uint64_t jobs)
        : m_fd(fd), m_point(point), m_jobs(jobs) {}

    void report(Progress progress) override {
        if (m_point == Point::FirstWriting &&
            std::holds_alternative<Progress::Writing>(progress.value))
            signal();
    }
    bool cancelled() override {
        // The workers ask once per job; the last question comes just before the commit.
        if (m_point == Point::FinalCheck && ++m_asked == m_jobs + 1) signal();
        return false;
    }

private:
    void signal() {
        if (!m_signalled.exchange(true)) (void)!::write(m_fd, "x", 1);
    }

    int m_fd;
    Point m_point;
    std::uint64_t m_jobs;
    std::atomic<std::uint64_t> m_asked{0};
    std::atomic<bool> m_signalled{false};
};

class ExportCrash : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(album);
        for (const char* name : kNames) put_old(album / name);
        put_old(album / "folder.jpg");
    }

    void start_again() {
        fs::remove_all(out);
        fs::remove_all(journals);
        SetUp();
    }

    void put_old(const fs::path& path) {
        std::ofstream(path, std::ios::binary) << "old " << path.filename().string();
    }

    ExportSettings settings() {
        return ExportSettings{out,
                              *Template::parse(kDefaultOutputTemplate),
                              CoverArt{{0xFF, 0xD8, 0xFF, 0xD9}, false},
                              true,
                              false,
                              false,
                              false,
                              true,
                              journals};
    }

    // Runs the export in a child; the child is killed when it reaches `point` or at file step
    // `kill_at_step`. Returns whether the child died by SIGKILL.
    bool export_and_kill(SignallingSink::Point point, int kill_at_step) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            SignallingSink sink(fds[1], point, analysis.sides.size() * 2);
            ExportSettings child_settings = settings();
            test::kill_at_file_step(kill_at_step);
            auto report = export_tracks(analysis, release, child_settings, sink);
            ::_exit(report ? 0 : 1);
        }
        ::close(fds[1]);
        char byte = 0;
        if (::read(fds[0], &byte, 1) == 1) ::kill(pid, SIGKILL);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    enum class Version { Old, New, Neither };

    Version version_of(const fs::path& path) {
        const std::string name = path.filename().string();
        const std::string bytes = read_file(path);
        if (bytes == "old " + name) return Version::Old;
        if (name == "folder.jpg")
            return bytes == "\xFF\xD8\xFF\xD9" ? Version::New : Version::Neither;
        return test::run({"flac", "-t", "-s", path.string()}).exit_code == 0 ? Version::New
                                                                             : Version::Neither;
    }

    // Every target is its complete old file or its complete new one, the same for all of them.
    void expect_all_old_or_all_new() {
        std::set<Version> found;
        for (const char* name : kNames) found.insert(version_of(album / name));
        found.insert(version_of(album / "folder.jpg"));
        EXPECT_TRUE(found == std::set{Version::Old} || found == std::set{Version::New})
            << test::tree_listing(out);
    }

    // What the killed export kept aside or was still writing, and its journal, are gone.
    void expect_nothing_left_behind() {
        for (const auto& entry : fs::recursive_directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().front(), '.') << test::tree_listing(out);
        if (fs::exists(journals)) {
            EXPECT_TRUE(fs::is_empty(journals)) << test::tree_listing(journals);
        }
    }

    void expect_next_export_succeeds() {
        test::RecordingSink sink;
        auto report = export_tracks(analysis, release, settings(), sink);
        ASSERT_TRUE(report.has_value()) << report.error().message();
        for (const auto& track : report->tracks)
            test::run_ok({"flac", "-t", "-s", track.path.string()});
        for (const auto& entry : fs::recursive_directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().front(), '.') << test::tree_listing(out);
    }

    // An export without overwrite finds the targets in place.
    void expect_export_refused_as_existing() {
        ExportSettings keep = settings();
        keep.overwrite = false;
        test::RecordingSink sink;
        auto refused = export_tracks(analysis, release, keep, sink);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind(), ExportError::Kind::Exists);
    }

    bool journal_left() { return fs::exists(journals) && !fs::is_empty(journals); }

    static constexpr const char* kNames[] = {"01 Title.flac", "02 Second.flac", "03 Third.flac",
                                             "04 Fourth.flac"};
    test::TempDir dir;
    fs::path out = dir / "out";
    fs::path journals = dir / "config" / "export-journals";
    fs::path album = out / "Artist" / "1979 - Album";
    Release release = test::two_side_release();
    Analysis analysis = test::two_side_analysis(dir.path());
};

TEST_F(ExportCrash, AKillAtAnyFileStepLeavesTheAlbumAllOldOrAllNewAfterTheNextStartOrExport) {
    int in_commit = 0;
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE(step);
        start_again();
        if (!export_and_kill(SignallingSink::Point::Never, step)) break;  // it ended before
        if (journal_left() && ++in_commit % 2 == 0) {
            // The next export finishes or undoes the commit before it looks at the targets.
            expect_export_refused_as_existing();
        } else {
            // What the next start does; the journal is the export's own, so nothing is refused.
            EXPECT_EQ(recover_interrupted_commits(journals), std::vector<std::string>{});
        }
        expect_all_old_or_all_new();
        expect_nothing_left_behind();
        if (HasFailure()) return;
    }
    // Some kills came after the first rename, some after the first backup was deleted.
    EXPECT_GT(in_commit, 10) << step;
    expect_all_old_or_all_new();
    expect_next_export_succeeds();
}

TEST_F(ExportCrash, AKillWhileWritingOrCommittingLosesNoFile) {
    // Longer sides, so the kill lands while the workers write.
    for (std::size_t r = 0; r < analysis.recordings.size(); ++r) {
        fs::path path = dir / ("long " + std::to_string(r) + ".wav");
        test::make_recording(path, 20.0);
        analysis.recordings[r].path = path;
        analysis.recordings[r].format.frames = 20 * 44100;
    }
    analysis.sides[0] = test::even_side("A", 0, 20 * 44100, 2, 0);
    analysis.sides[1] = test::even_side("B", 1, 20 * 44100, 2, 2);
    for (auto point : {SignallingSink::Point::FirstWriting, SignallingSink::Point::FinalCheck}) {
        SCOPED_TRACE(static_cast<int>(point));
        start_again();
        export_and_kill(point, 0);
        EXPECT_EQ(recover_interrupted_commits(journals), std::vector<std::string>{});
        expect_all_old_or_all_new();
        expect_nothing_left_behind();
        expect_next_export_succeeds();
    }
}

TEST_F(ExportCrash, TheNextExportPutsBackWhatAnOlderCommitMovedAside) {
    // A commit that moved targets aside by renaming and died left them missing, old bytes in the
    // backups, and a stale backup beside a target in place.
    fs::rename(album / "01 Title.flac", backup_path(album / "01 Title.flac"));
    fs::rename(album / "folder.jpg", backup_path(album / "folder.jpg"));
    put_old(backup_path(album / "02 Second.flac"));
    put_old(temporary_track_path(album / "03 Third.flac", "flac"));
    put_old(temporary_cover_path(album / "folder.jpg"));

    expect_export_refused_as_existing();
    EXPECT_EQ(read_file(album / "01 Title.flac"), "old 01 Title.flac");
    EXPECT_EQ(read_file(album / "folder.jpg"), "old folder.jpg");
    EXPECT_EQ(read_file(album / "02 Second.flac"), "old 02 Second.flac");
    for (const auto& entry : fs::recursive_directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().front(), '.') << test::tree_listing(out);
    expect_next_export_succeeds();
}

}  // namespace
}  // namespace sondrel
