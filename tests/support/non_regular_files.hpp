#pragma once
// Files that are not regular files (a FIFO, a socket) at a path of the test's, and a bounded run
// of a call that must never wait on such a FIFO, so that a regression fails instead of hanging.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <utility>

namespace sondrel::test {

// Makes a FIFO at `path` that nothing writes to.
inline void make_fifo(const std::filesystem::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Leaves a bound UNIX socket's entry at `path`.
inline void make_socket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << path;
}

// The result of `call`, run on a thread of its own. When it is still running after five seconds
// (waiting in an open of `fifo`), the test fails and a writer opens the FIFO to let it finish.
template <typename Call>
auto call_beside_fifo(const std::filesystem::path& fifo, Call&& call) {
    auto running = std::async(std::launch::async, std::forward<Call>(call));
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waited on the FIFO " << fifo;
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    return running.get();
}

}  // namespace sondrel::test
