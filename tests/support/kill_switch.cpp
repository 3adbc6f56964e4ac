/*
 * Defines rename, linkat, unlink and fsync in the program itself, so its calls land here, are
 * counted, and then go on to the next definition that dlsym finds. The countdown is one
 * process-wide atomic that is inert at zero. A test normally arms it inside a forked child, which
 * leaves the parent's count as it was.
 */
#include "support/kill_switch.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// Workers sync their files while the commit runs elsewhere: the count is shared.
std::atomic<int> g_steps_left{0};

// fetch_sub returns the value before the subtraction, so just the thread that takes the count from
// 1 to 0 raises the signal. Armed with 3, two steps go through and the third dies before its real
// call is made.
void count_file_step() {
    if (g_steps_left.load() > 0 && g_steps_left.fetch_sub(1) == 1) raise(SIGKILL);
}

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace sondrel::test {

void kill_at_file_step(int step) {
    g_steps_left.store(step);
}

bool dies_at_file_step(int step, const std::function<void()>& work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        kill_at_file_step(step);
        // If the work returns, _exit ends the child without running the exit handlers or flushing
        // the stdio buffers it inherited from the parent.
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace sondrel::test

extern "C" int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    count_file_step();
    return next(from, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    count_file_step();
    return next(from_dir, from, to_dir, to, flags);
}

extern "C" int unlink(const char* path) {
    static auto next = real<int (*)(const char*)>("unlink");
    count_file_step();
    return next(path);
}

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    count_file_step();
    return next(fd);
}
