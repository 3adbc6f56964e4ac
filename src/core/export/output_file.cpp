/*
 * Writes a file through a descriptor that one object owns, collecting small appends in a buffer.
 * Appended data goes from write to m_buffer and through flush to write_all, while write_at patches
 * the file directly. Only sync_and_close reports whether the data reached the disk; destroying the
 * object closes the descriptor and drops what is still buffered.
 */
#include "core/export/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sondrel {
namespace {

// Must be called right after the failed call, before another one can change errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path,
                                                              ExistingFile existing) {
    // A name planted in our folder must not make us write through it to another file.
    const int exclusive = existing == ExistingFile::Refuse ? O_CREAT | O_EXCL : O_TRUNC;
    // Without O_CREAT, truncating a missing path fails. O_NOFOLLOW covers the last part of the
    // path only; links among its parent folders are still followed.
    int fd = ::open(path.c_str(), O_WRONLY | exclusive | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    return OutputFile(fd);
}

OutputFile::OutputFile(int fd) : m_fd(fd) {
    m_buffer.reserve(kBufferBytes);
}

// The -1 left behind keeps the other object's destructor from closing a descriptor it no longer
// owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The old file is closed without a flush, so its buffered bytes are lost.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

// An abandoned file is left as far as it got; whoever created it removes it.
OutputFile::~OutputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::expected<void, std::error_code> OutputFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    // Flushing first keeps the bytes in order: with 8000 buffered, 500 more would pass 8192, so
    // the 8000 go out and the 500 start a new buffer. A direct write below therefore finds the
    // buffer empty.
    if (m_buffer.size() + bytes.size() > kBufferBytes) {
        if (auto flushed = flush(); !flushed) return flushed;
    }
    if (bytes.size() >= kBufferBytes) return write_all(bytes);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, std::error_code> OutputFile::flush() {
    if (m_buffer.empty()) return {};
    auto written = write_all(m_buffer);
    // Emptied even after a failure, so a second flush does not send the same bytes again.
    m_buffer.clear();
    return written;
}

std::expected<void, std::error_code> OutputFile::write_at(std::uint64_t offset,
                                                          std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // pwrite leaves the file position alone, so later appends go on where they stopped.
        ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::sync_and_close() {
    if (auto flushed = flush(); !flushed) return flushed;
    if (::fsync(m_fd) != 0) return std::unexpected(last_error());
    // Given up before close, so the destructor does not close the same number again even if close
    // reports an error.
    int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace sondrel
