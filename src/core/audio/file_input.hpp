#pragma once
// A file read through our own 8192-byte buffer with POSIX calls, so that every failure keeps the
// operating system's errno.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace sondrel {

struct InputError {
    enum class Kind { EndOfFile, System };
    Kind kind = Kind::System;
    std::error_code error;  // System only

    static InputError end_of_file() { return {Kind::EndOfFile, {}}; }
    static InputError system(int errno_value);
    bool is_end_of_file() const { return kind == Kind::EndOfFile; }
};

class FileInput {
public:
    static constexpr std::size_t kBufferBytes = 8192;

    // Opens a regular file for reading; a FIFO, socket or device is refused without being opened
    // (not_regular_file_error()), a folder with EISDIR, otherwise the error is the operating
    // system's. A link is followed.
    static std::expected<FileInput, std::error_code> open(const std::filesystem::path& path);

    FileInput(FileInput&& other) noexcept;
    FileInput& operator=(FileInput&& other) noexcept;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;
    ~FileInput();

    // Fills `out` completely; the file ending first is EndOfFile (what was read is lost).
    std::expected<void, InputError> read_exact(std::span<std::uint8_t> out);
    // Moves forward; moving past the end is allowed, the next read then meets the end.
    std::expected<void, InputError> skip(std::uint64_t bytes);
    // Moves to an absolute offset and drops the buffered bytes.
    std::expected<void, InputError> seek(std::uint64_t offset);

    // Offset of the next byte read.
    std::uint64_t position() const { return m_file_offset - (m_end - m_begin); }
    // The file's size when it was opened.
    std::uint64_t size_at_open() const { return m_size_at_open; }

private:
    FileInput(int fd, std::uint64_t size) : m_fd(fd), m_size_at_open(size) {}
    // One read(2) into `out`, retried on EINTR; 0 is the end of the file.
    std::expected<std::size_t, InputError> read_some(std::span<std::uint8_t> out);

    int m_fd = -1;
    std::uint64_t m_size_at_open = 0;
    std::uint64_t m_file_offset = 0;  // offset of the descriptor, after the buffered bytes
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::array<std::uint8_t, kBufferBytes> m_buffer{};
};

}  // namespace sondrel
