// An export killed at any moment must leave every target its complete old or its complete new
// file, and the next export must tidy whatever the killed one left. The export runs in a forked
// child that is killed with SIGKILL.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "core/export/export_commit.hpp"
#include "core/export/export_driver.hpp"
#include "core/settings/config_keys.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace {
// Set only in a forked child: the commit step (a link or a rename) that kills the process (1 = the
// first one).
int g_kill_at_rename = 0;

void count_commit_step() {
    if (g_kill_at_rename > 0 && --g_kill_at_rename == 0) raise(SIGKILL);
}
}  // namespace

// Every rename and hard link of the process passes here, so a child can die at an exact step of
// the commit.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    count_commit_step();
    return real(from, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    using Link = int (*)(int, const char*, int, const char*, int);
    static Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
    count_commit_step();
    return real(from_dir, from, to_dir, to, flags);
}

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
                              true};
    }

    // Runs the export in a child; the child is killed when it reaches `point` or at rename number
    // `kill_at_rename`. Returns whether the child died by SIGKILL.
    bool export_and_kill(SignallingSink::Point point, int kill_at_rename) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            g_kill_at_rename = kill_at_rename;
            SignallingSink sink(fds[1], point, analysis.sides.size() * 2);
            ExportSettings child_settings = settings();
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

    // Every target is its complete old file or its complete new one; none is missing.
    void expect_old_or_new() {
        for (const char* name : kNames) {
            SCOPED_TRACE(name);
            fs::path path = album / name;
            if (read_file(path) == std::string("old ") + name) continue;
            EXPECT_EQ(test::run({"flac", "-t", "-s", path.string()}).exit_code, 0)
                << test::tree_listing(out);
        }
        std::string cover = read_file(album / "folder.jpg");
        EXPECT_TRUE(cover == "old folder.jpg" || cover == "\xFF\xD8\xFF\xD9")
            << test::tree_listing(out);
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

    static constexpr const char* kNames[] = {"01 Title.flac", "02 Second.flac", "03 Third.flac",
                                             "04 Fourth.flac"};
    test::TempDir dir;
    fs::path out = dir / "out";
    fs::path album = out / "Artist" / "1979 - Album";
    Release release = test::two_side_release();
    Analysis analysis = test::two_side_analysis(dir.path());
};

TEST_F(ExportCrash, TheRenameHookSeesEveryCommitStep) {
    // Four tracks and a cover, each replacing a file: a backup link and a rename apiece.
    ASSERT_FALSE(export_and_kill(SignallingSink::Point::Never, 11));
    ASSERT_TRUE(export_and_kill(SignallingSink::Point::Never, 10));
}

TEST_F(ExportCrash, AKillAtAnyCommitStepLeavesEachTargetWhole) {
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        fs::remove_all(out);
        SetUp();
        ASSERT_TRUE(export_and_kill(SignallingSink::Point::Never, step));
        expect_old_or_new();
        expect_next_export_succeeds();
        if (HasFailure()) return;
    }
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
        fs::remove_all(out);
        SetUp();
        export_and_kill(point, 0);
        expect_old_or_new();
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

    ExportSettings keep = settings();
    keep.overwrite = false;
    test::RecordingSink sink;
    auto refused = export_tracks(analysis, release, keep, sink);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ExportError::Kind::Exists);
    EXPECT_EQ(read_file(album / "01 Title.flac"), "old 01 Title.flac");
    EXPECT_EQ(read_file(album / "folder.jpg"), "old folder.jpg");
    EXPECT_EQ(read_file(album / "02 Second.flac"), "old 02 Second.flac");
    for (const auto& entry : fs::recursive_directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().front(), '.') << test::tree_listing(out);
    expect_next_export_succeeds();
}

}  // namespace
}  // namespace sondrel
