/*
 * Starts a program with its output and errors joined in one pipe, reads that pipe to its end, and
 * only then collects the exit status. Reading first matters: a child that fills the pipe would
 * block for ever if the parent were already waiting for it.
 */
#include "support/run.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace sondrel::test {

// `argv` must name the program first. exit_code stays -1 when the pipe or the program cannot be
// set up.
RunResult run(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the output.
    close(pipe_fds[1]);
    RunResult result;
    if (rc != 0) {
        close(pipe_fds[0]);
        result.out = "could not start " + argv[0];
        return result;
    }
    std::array<char, 4096> buffer;
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0) result.out.append(buffer.data(), static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal has no exit code and is reported as -1, so run_ok fails for it
    // too.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string run_ok(const std::vector<std::string>& argv) {
    RunResult r = run(argv);
    std::string command;
    for (const auto& a : argv) command += a + " ";
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out;
    return r.out;
}

}  // namespace sondrel::test
