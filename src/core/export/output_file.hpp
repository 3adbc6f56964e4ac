#pragma once
// A file being written: an 8 KiB write buffer in front of a POSIX descriptor, positioned writes for
// patching headers, and an explicit sync before close.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace sondrel {

// What creating an output file does when something is already at its path. Every file the export
// writes is new; writing over an existing one serves the temporaries the export made empty
// beforehand, and devices such as /dev/full. Truncate never creates a file.
enum class ExistingFile { Refuse, Truncate };

class OutputFile {
public:
    static constexpr std::size_t kBufferBytes = 8192;

    // Creates `path` for writing. A link at the path is never followed; anything at the path fails
    // with EEXIST unless `existing` is Truncate.
    static std::expected<OutputFile, std::error_code> create(
        const std::filesystem::path& path, ExistingFile existing = ExistingFile::Refuse);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Appends through the buffer; writes at least as large as the buffer go straight to the file.
    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::error_code> flush();
    // Writes at an absolute offset, bypassing the buffer (flush first).
    std::expected<void, std::error_code> write_at(std::uint64_t offset,
                                                  std::span<const std::uint8_t> bytes);
    // Flushes, syncs to the disk and closes; the object is spent afterwards.
    std::expected<void, std::error_code> sync_and_close();

private:
    explicit OutputFile(int fd);
    std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes);

    int m_fd = -1;
    std::vector<std::uint8_t> m_buffer;
};

}  // namespace sondrel
