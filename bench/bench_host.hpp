#pragma once
// What the benchmark programs need of the machine around them: a scratch folder of their own, the
// peers' commands run without their chatter, and, as the machine is shared, the smallest and the
// middle of repeated timings with the load average to print beside them.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace sondrel::bench {

// A folder of our own under the temporary folder, removed with everything in it when it goes.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sondrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

// Runs a command found on the PATH with its output and errors sent to /dev/null; true when it ran
// and exited 0.
inline bool run_quietly(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The smallest and the middle of a list of timings.
struct Figures {
    double min = 0;
    double median = 0;
};

inline Figures figures(std::vector<double> secs) {
    // A benchmark left out by --benchmark_filter has no runs.
    if (secs.empty()) return {std::nan(""), std::nan("")};
    std::sort(secs.begin(), secs.end());
    return {secs.front(), secs[secs.size() / 2]};
}

// The 1, 5 and 15-minute load averages, as "2.10 1.80 1.55".
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace sondrel::bench
