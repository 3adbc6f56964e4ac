#pragma once
// The WAV file a recording is written to: 16-bit PCM with a 44-byte header or 24-bit extensible PCM
// with a 68-byte header, created new, written through a 1 MiB buffer. Its sizes are brought up to
// date at every flush, so a file cut off between flushes still parses as of its last flush. After a
// failed write the file is kept to the whole frames that really reached the disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sondrel {

inline constexpr std::size_t kRecordingBufferBytes = 1 << 20;

class RecordingWavWriter {
public:
    // Creates `path` (never replacing a file) and writes the header. Errors: "can't create {path}:
    // {system error}", "can't write {path}: {system error}" (the created file is removed again).
    static std::expected<RecordingWavWriter, std::string> create(const std::filesystem::path& path,
                                                                 std::uint32_t rate,
                                                                 std::uint16_t channels,
                                                                 std::uint16_t bits);

    RecordingWavWriter(RecordingWavWriter&& other) noexcept;
    RecordingWavWriter& operator=(RecordingWavWriter&&) = delete;
    ~RecordingWavWriter();

    static std::size_t header_bytes(std::uint16_t bits) { return bits == 16 ? 44 : 68; }
    // The header for `data_bytes` of samples (RIFF size counting the pad byte of an odd size).
    static std::vector<std::uint8_t> header(std::uint32_t rate, std::uint16_t channels,
                                            std::uint16_t bits, std::uint64_t data_bytes);

    // Appends samples already in range for the depth; the error is the system's text. After an
    // error nothing more is written.
    std::expected<void, std::string> write_samples(std::span<const std::int32_t> samples);
    // Writes the buffer out and updates the header's sizes.
    std::expected<void, std::string> flush();
    // Flushes, updates the header and closes. After an earlier error it keeps the whole frames that
    // reached the disk and describes exactly those.
    std::expected<void, std::string> finish();

private:
    RecordingWavWriter(int fd, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits);

    std::expected<void, std::string> write_buffer();
    std::expected<void, std::string> write_sizes(std::uint64_t data_bytes);
    void keep_whole_frames();
    std::expected<void, std::string> fail(int error_number);

    int m_fd = -1;
    std::uint32_t m_rate;
    std::uint16_t m_channels;
    std::uint16_t m_bits;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_data_on_disk = 0;  // sample bytes that write() accepted
    bool m_failed = false;
};

}  // namespace sondrel
