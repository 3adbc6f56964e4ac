#include "core/util/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace sondrel {
namespace {

class FileKindCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code system_error(int code) {
    return {code, std::generic_category()};
}

// Why a file of this kind is not opened; none for a regular file.
std::optional<std::error_code> refusal(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
    if (S_ISLNK(mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return not_regular_file_error();
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

int FileDescriptor::release() {
    return std::exchange(m_fd, -1);
}

int FileDescriptor::close() {
    return ::close(std::exchange(m_fd, -1));
}

std::error_code not_regular_file_error() {
    static const FileKindCategory category;
    return {1, category};
}

std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path,
                                                              LinkAtName links) {
    struct stat named {};
    const int looked =
        links == LinkAtName::Follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
    // A name we cannot look at is left to the open, which says why in the system's words.
    if (looked == 0) {
        if (auto refused = refusal(named.st_mode)) return std::unexpected(*refused);
    }

    // Non-blocking and no controlling terminal: something else may take the name before the open.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == LinkAtName::Refuse) flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(system_error(errno));

    RegularFile file{FileDescriptor(fd), {}};
    if (::fstat(fd, &file.info) != 0) return std::unexpected(system_error(errno));
    if (auto refused = refusal(file.info.st_mode)) return std::unexpected(*refused);
    // Reads of a regular file never wait anyway; the flag was there for the open alone.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace sondrel
