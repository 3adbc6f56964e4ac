#include "support/silent_resolver.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/child_process.hpp"

namespace sondrel::test {
namespace {

constexpr std::string_view kRefused = "refused: ";

std::string refused(std::string_view step) {
    return fmt::format("{}{}: {}", kRefused, step, std::strerror(errno));
}

// The new network namespace's loopback starts down.
bool raise_loopback() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool raised = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    raised = raised && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return raised;
}

// Takes the DNS questions sent to 127.0.0.1 and leaves them unanswered; a closed port would
// refuse them at once instead.
int silent_dns_server() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs in the forked child: a network and a mount namespace of its own, then /etc/resolv.conf
// naming the silent server, seen by this process alone.
std::string in_isolation(std::chrono::seconds timeout, const std::function<std::string()>& body) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return refused("unshare");
    // Mounts made below must not reach the machine's own mount namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return refused("private mounts");
    if (!raise_loopback()) return refused("loopback");
    const int server = silent_dns_server();
    if (server < 0) return refused("dns socket");
    char conf[] = "/tmp/sondrel-resolv-XXXXXX";
    const int conf_fd = ::mkstemp(conf);
    if (conf_fd < 0) return refused("resolv.conf");
    ::close(conf_fd);
    std::ofstream(conf) << fmt::format("nameserver 127.0.0.1\noptions timeout:{} attempts:1\n",
                                       timeout.count());
    const bool bound = ::mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    std::string text = bound ? body() : refused("bind resolv.conf");
    ::unlink(conf);
    ::close(server);
    return text;
}

}  // namespace

std::expected<std::string, std::string> run_with_silent_resolver(
    std::chrono::seconds timeout, const std::function<std::string()>& body) {
    std::string text = run_in_child([&] { return in_isolation(timeout, body); });
    if (text.starts_with(kRefused)) return std::unexpected(text.substr(kRefused.size()));
    return text;
}

}  // namespace sondrel::test
