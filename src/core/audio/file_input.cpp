/*
 * Serves reads, skips and seeks on a descriptor the object owns, reading ahead into a buffer
 * inside the object. The bytes from m_begin up to m_end are fetched but not yet handed out, while
 * m_file_offset counts past them, so the three must change together for position() to hold.
 * read_exact drains those bytes before it asks read_some for more, and seek throws them away.
 */
#include "core/audio/file_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/util/regular_file.hpp"

namespace sondrel {

InputError InputError::system(int errno_value) {
    return {Kind::System, std::error_code(errno_value, std::generic_category())};
}

std::expected<FileInput, std::error_code> FileInput::open(const std::filesystem::path& path) {
    auto opened = open_regular_file(path, LinkAtName::Follow);
    if (!opened) return std::unexpected(opened.error());
    const off_t size = opened->info.st_size;
    // release() passes the descriptor on, so the destructor here becomes its only closer.
    return FileInput(opened->fd.release(), size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

// The source keeps -1 and closes nothing. Unread bytes must move too, because the descriptor's
// offset already lies past them.
FileInput::FileInput(FileInput&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_size_at_open(other.m_size_at_open),
      m_file_offset(other.m_file_offset),
      m_begin(other.m_begin),
      m_end(other.m_end),
      m_buffer(other.m_buffer) {}

FileInput& FileInput::operator=(FileInput&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor still in use.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size_at_open = other.m_size_at_open;
        m_file_offset = other.m_file_offset;
        m_begin = other.m_begin;
        m_end = other.m_end;
        m_buffer = other.m_buffer;
    }
    return *this;
}

FileInput::~FileInput() {
    if (m_fd >= 0) ::close(m_fd);
}

std::expected<std::size_t, InputError> FileInput::read_some(std::span<std::uint8_t> out) {
    for (;;) {
        ssize_t got = ::read(m_fd, out.data(), out.size());
        if (got >= 0) {
            m_file_offset += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) return std::unexpected(InputError::system(errno));
    }
}

std::expected<void, InputError> FileInput::read_exact(std::span<std::uint8_t> out) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (out.empty()) return {};
    // With 100 bytes buffered and 9000 wanted, 100 are copied and 8900 are requested directly; if
    // that read returns 8192, the last 708 come through the buffer.
    std::size_t buffered = std::min(out.size(), m_end - m_begin);
    std::memcpy(out.data(), m_buffer.data() + m_begin, buffered);
    m_begin += buffered;
    out = out.subspan(buffered);
    // Large requests go straight into the caller's memory; small ones through the buffer.
    while (out.size() >= kBufferBytes) {
        auto got = read_some(out);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return std::unexpected(InputError::end_of_file());
        out = out.subspan(*got);
    }
    while (!out.empty()) {
        auto got = read_some(m_buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return std::unexpected(InputError::end_of_file());
        // The buffer was fully drained before this loop, so refilling it loses nothing.
        m_begin = 0;
        m_end = *got;
        std::size_t take = std::min(out.size(), m_end);
        std::memcpy(out.data(), m_buffer.data(), take);
        m_begin = take;
        out = out.subspan(take);
    }
    return {};
}

std::expected<void, InputError> FileInput::skip(std::uint64_t bytes) {
    if (bytes <= m_end - m_begin) {
        m_begin += static_cast<std::size_t>(bytes);
        return {};
    }
    std::uint64_t target = position();
    // Compared by subtraction, since target + bytes could wrap round to a small offset.
    if (bytes > std::numeric_limits<std::uint64_t>::max() - target) {
        return std::unexpected(InputError::system(EOVERFLOW));
    }
    return seek(target + bytes);
}

std::expected<void, InputError> FileInput::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return std::unexpected(InputError::system(EOVERFLOW));
    }
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return std::unexpected(InputError::system(errno));
    }
    // Updated only after lseek succeeds, so a failed seek leaves position and buffered bytes
    // intact.
    m_file_offset = offset;
    m_begin = 0;
    m_end = 0;
    return {};
}

}  // namespace sondrel
