// An export killed at any moment must lose no byte of the files it was replacing: each is at its
// own name or in its backup. The export runs in a forked child that is killed with SIGKILL.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "core/settings/config_keys.hpp"
#include "core/export/export_commit.hpp"
#include "core/export/export_driver.hpp"
#include "support/export_fixture.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/text_file.hpp"

namespace {
// Set only in a forked child: the rename that kills the process (1 = the first one).
int g_kill_at_rename = 0;
}  // namespace

// Every rename of the process passes here, so a child can die at an exact step of the commit.
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (g_kill_at_rename > 0 && --g_kill_at_rename == 0) raise(SIGKILL);
    return real(from, to);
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

    // Each old file is at its name or in its backup, unless the commit had replaced every file.
    void expect_nothing_lost() {
        std::vector<std::string> names(std::begin(kNames), std::end(kNames));
        names.push_back("folder.jpg");
        bool all_new = true;
        for (const auto& name : names)
            all_new = all_new && read_file(album / name).rfind("old ", 0) != 0 &&
                      fs::exists(album / name);
        if (all_new) return;
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            std::string old = "old " + name;
            EXPECT_TRUE(read_file(album / name) == old ||
                        read_file(backup_path(album / name)) == old)
                << test::tree_listing(out);
        }
    }

    void expect_next_export_succeeds() {
        test::RecordingSink sink;
        auto report = export_tracks(analysis, release, settings(), sink);
        ASSERT_TRUE(report.has_value()) << report.error().message();
        for (const auto& track : report->tracks)
            test::run_ok({"flac", "-t", "-s", track.path.string()});
        std::string listing = test::tree_listing(out);
        EXPECT_EQ(listing.find(".part."), std::string::npos) << listing;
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
    // Four tracks and a cover, each replacing a file: a backup and a rename apiece.
    ASSERT_FALSE(export_and_kill(SignallingSink::Point::Never, 11));
    ASSERT_TRUE(export_and_kill(SignallingSink::Point::Never, 10));
}

TEST_F(ExportCrash, AKillDuringTheCommitLosesNoFile) {
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        fs::remove_all(out);
        SetUp();
        ASSERT_TRUE(export_and_kill(SignallingSink::Point::Never, step));
        expect_nothing_lost();
        if (HasFailure()) return;
    }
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
        export_and_kill(point, 0);
        expect_nothing_lost();
    }
    expect_next_export_succeeds();
}

}  // namespace
}  // namespace sondrel
