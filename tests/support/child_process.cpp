/*
 * Runs a function in a forked child and carries its text back through a pipe: the child writes and
 * exits, the parent reads to end of file and then reaps it.
 */
#include "support/child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace sondrel::test {

std::string run_in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("child threw: ") + e.what();
        }
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // `_exit` skips the exit handlers and stdio buffers inherited from the parent.
        _exit(0);
    }
    // While the parent held this end open, its read loop would never see end of file.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading, since a child blocked on a full pipe could not exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " [child ended abnormally]";
    return text;
}

}  // namespace sondrel::test
