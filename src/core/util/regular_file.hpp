#pragma once
// Opening a file for reading only when it is a regular file, never waiting on the way: what the
// user or a folder hands us may be a FIFO without a writer, a socket or a terminal.

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <system_error>

namespace sondrel {

// A descriptor we own, closed when dropped.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    // Gives the descriptor up to the caller.
    int release();
    // Closes now, so that the caller sees a failed close; 0 or -1 with errno.
    int close();

private:
    int m_fd = -1;
};

// The error of a path that names neither a regular file nor a folder (a FIFO, a socket, a
// device); its text is "not a regular file".
std::error_code not_regular_file_error();

// What to do with a symbolic link at the path's last component.
enum class LinkAtName { Follow, Refuse };

struct RegularFile {
    FileDescriptor fd;
    struct stat info {};  // of the opened file
};

// Opens `path` read-only when it is a regular file. Anything else is refused from its metadata
// before it is opened (opening a FIFO can wait for a writer for ever, opening a terminal or a
// serial line has effects of its own): a folder with EISDIR, the rest with
// not_regular_file_error(). Under LinkAtName::Refuse a link fails with ELOOP. Other failures are
// the operating system's errors.
std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path,
                                                              LinkAtName links);

}  // namespace sondrel
