/*
 * Writes PCM samples to a new WAV file so that its header can be corrected while the recording
 * grows. Samples collect in a memory buffer, go out through write() at the file position, and are
 * counted in m_data_on_disk as the system accepts them. Header sizes and the pad byte go through
 * pwrite(), which leaves that position alone, so appending continues where it stopped. The first
 * failure sets m_failed, which stops further samples and makes finish() cut the file back to whole
 * frames.
 */
#include "player/recording_wav.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace sondrel {
namespace {

std::string system_text(int error_number) {
    return std::generic_category().message(error_number);
}

// WAV fields are little-endian, and shifting gives that order on any machine: 0xFFFE goes out as
// FE FF.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// The standard PCM sub-format identifier, 00000001-0000-0010-8000-00AA00389B71.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Carries on after short writes and interrupted calls until everything is written. `error` is set
// only on failure.
bool pwrite_all(int fd, const std::uint8_t* data, std::size_t size, off_t offset, int& error) {
    while (size > 0) {
        ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> RecordingWavWriter::header(std::uint32_t rate, std::uint16_t channels,
                                                     std::uint16_t bits, std::uint64_t data_bytes) {
    std::uint16_t sample_bytes = bits / 8;
    std::uint16_t block_align = static_cast<std::uint16_t>(channels * sample_bytes);
    // The RIFF size leaves out the first 8 bytes of the file. One 24-bit mono frame gives 68 - 8 +
    // 3 + 1 = 64.
    std::uint64_t riff = header_bytes(bits) - 8 + data_bytes + (data_bytes & 1);
    std::vector<std::uint8_t> out;
    out.reserve(68);
    put_tag(out, "RIFF");
    put_u32(out, static_cast<std::uint32_t>(riff));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    // The extensible form adds 24 bytes to the basic 16: a 2-byte length and the 22 bytes it
    // announces, which are valid bits (2), channel mask (4) and sub-format (16).
    put_u32(out, bits == 16 ? 16 : 40);
    put_u16(out, bits == 16 ? 1 : 0xFFFE);
    put_u16(out, channels);
    put_u32(out, rate);
    put_u32(out, rate * block_align);
    put_u16(out, block_align);
    put_u16(out, bits);
    if (bits != 16) {
        put_u16(out, 22);
        put_u16(out, bits);
        // Sets one speaker bit per channel from the lowest up: mono gives 1, stereo gives 3.
        put_u32(out, (1U << channels) - 1);
        out.insert(out.end(), kPcmSubFormat.begin(), kPcmSubFormat.end());
    }
    put_tag(out, "data");
    // The data size has to stay the last four bytes, because write_sizes and keep_whole_frames
    // patch it by its distance from the end.
    put_u32(out, static_cast<std::uint32_t>(data_bytes));
    return out;
}

RecordingWavWriter::RecordingWavWriter(int fd, std::uint32_t rate, std::uint16_t channels,
                                       std::uint16_t bits)
    : m_fd(fd), m_rate(rate), m_channels(channels), m_bits(bits) {
    // write_samples empties the buffer before it would pass this size, so appending samples never
    // reallocates.
    m_buffer.reserve(kRecordingBufferBytes);
}

RecordingWavWriter::RecordingWavWriter(RecordingWavWriter&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_rate(other.m_rate),
      m_channels(other.m_channels),
      m_bits(other.m_bits),
      m_buffer(std::move(other.m_buffer)),
      m_data_on_disk(other.m_data_on_disk),
      m_failed(other.m_failed) {}

// Errors are dropped here, so a caller that wants to know whether the recording was completed has
// to call finish() itself.
RecordingWavWriter::~RecordingWavWriter() {
    // Only a writer that was never finished gets here with its file open; what reached the disk
    // stays a valid recording.
    if (m_fd >= 0) (void)finish();
}

std::expected<RecordingWavWriter, std::string> RecordingWavWriter::create(
    const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
    std::uint16_t bits) {
    // O_EXCL makes an existing file an error, which also means the removal below only ever deletes
    // a file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(
            fmt::format("can't create {}: {}", path.string(), system_text(errno)));
    }
    std::vector<std::uint8_t> head = header(rate, channels, bits, 0);
    int error = 0;
    // pwrite() doesn't move the file position, so without the seek the first samples would
    // overwrite the header.
    if (!pwrite_all(fd, head.data(), head.size(), 0, error) ||
        ::lseek(fd, static_cast<off_t>(head.size()), SEEK_SET) < 0) {
        // A zero `error` means the seek failed; errno is read before close() can change it.
        if (error == 0) error = errno;
        ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::unexpected(
            fmt::format("can't write {}: {}", path.string(), system_text(error)));
    }
    return RecordingWavWriter(fd, rate, channels, bits);
}

std::expected<void, std::string> RecordingWavWriter::fail(int error_number) {
    m_failed = true;
    return std::unexpected(system_text(error_number));
}

// Stores the low two or three bytes of each value, lowest first: -2 becomes FE FF at 16 bits and
// FE FF FF at 24.
std::expected<void, std::string> RecordingWavWriter::write_samples(
    std::span<const std::int32_t> samples) {
    if (m_failed) return std::unexpected(std::string("an earlier write failed"));
    std::size_t sample_bytes = m_bits / 8;
    for (std::int32_t value : samples) {
        // The limit is checked per sample, not per frame. At 24 bits the buffer goes out at
        // 1048575 bytes, which is 174762 and a half stereo frames, so the disk can briefly end
        // inside a frame.
        if (m_buffer.size() + sample_bytes > kRecordingBufferBytes) {
            if (auto written = write_buffer(); !written) return written;
        }
        auto bits = static_cast<std::uint32_t>(value);
        m_buffer.push_back(static_cast<std::uint8_t>(bits));
        m_buffer.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (sample_bytes == 3) m_buffer.push_back(static_cast<std::uint8_t>(bits >> 16));
    }
    return {};
}

// Counts each accepted part at once, so after a failure m_data_on_disk still tells exactly how far
// the samples got.
std::expected<void, std::string> RecordingWavWriter::write_buffer() {
    const std::uint8_t* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        ssize_t done = ::write(m_fd, data, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            // The unwritten rest is given up, since m_failed blocks any later attempt.
            m_buffer.clear();
            return fail(error);
        }
        data += done;
        left -= static_cast<std::size_t>(done);
        m_data_on_disk += static_cast<std::uint64_t>(done);
    }
    m_buffer.clear();
    return {};
}

std::expected<void, std::string> RecordingWavWriter::write_sizes(std::uint64_t data_bytes) {
    int error = 0;
    off_t data_end = static_cast<off_t>(header_bytes(m_bits) + data_bytes);
    // An odd data chunk ends with a zero pad byte; the next samples overwrite it.
    if (data_bytes & 1) {
        const std::uint8_t zero = 0;
        if (!pwrite_all(m_fd, &zero, 1, data_end, error)) return fail(error);
    }
    std::vector<std::uint8_t> head = header(m_rate, m_channels, m_bits, data_bytes);
    // Only the RIFF size at offset 4 and the data size at the end depend on the length, so the
    // rest of the header isn't rewritten.
    if (!pwrite_all(m_fd, head.data() + 4, 4, 4, error) ||
        !pwrite_all(m_fd, head.data() + head.size() - 4, 4, static_cast<off_t>(head.size() - 4),
                    error)) {
        return fail(error);
    }
    return {};
}

std::expected<void, std::string> RecordingWavWriter::flush() {
    if (m_failed) return std::unexpected(std::string("an earlier write failed"));
    // Samples go before sizes, so the header never claims data that write() hasn't accepted.
    if (auto written = write_buffer(); !written) return written;
    return write_sizes(m_data_on_disk);
}

// Best effort after a failure, so errors are ignored. For 24-bit mono with 10 bytes on disk, 3
// frames (9 bytes) stay and the tenth byte becomes the pad. With exactly 9 bytes, one frame is
// dropped and 6 remain, which need no pad.
void RecordingWavWriter::keep_whole_frames() {
    std::uint64_t align = static_cast<std::uint64_t>(m_channels) * (m_bits / 8);
    std::uint64_t frames = m_data_on_disk / align;
    std::uint64_t bytes = frames * align;
    std::uint64_t head = header_bytes(m_bits);
    int error = 0;
    if (bytes & 1) {
        // The pad byte may overwrite a cut-off partial frame; with no byte to spare the last frame
        // goes, since the disk may take nothing more.
        const std::uint8_t zero = 0;
        if (m_data_on_disk > bytes &&
            pwrite_all(m_fd, &zero, 1, static_cast<off_t>(head + bytes), error)) {
            (void)::ftruncate(m_fd, static_cast<off_t>(head + bytes + 1));
        } else {
            // An odd byte count implies an odd frame size, so taking one frame away makes it even.
            bytes -= align;
            (void)::ftruncate(m_fd, static_cast<off_t>(head + bytes));
        }
    } else {
        (void)::ftruncate(m_fd, static_cast<off_t>(head + bytes));
    }
    std::vector<std::uint8_t> sizes = header(m_rate, m_channels, m_bits, bytes);
    (void)pwrite_all(m_fd, sizes.data() + 4, 4, 4, error);
    (void)pwrite_all(m_fd, sizes.data() + sizes.size() - 4, 4, static_cast<off_t>(sizes.size() - 4),
                     error);
}

// Calling it again does nothing, because the descriptor is -1 after the first time.
std::expected<void, std::string> RecordingWavWriter::finish() {
    if (m_fd < 0) return {};
    std::expected<void, std::string> result;
    if (!m_failed) {
        result = write_buffer();
        if (result) result = write_sizes(m_data_on_disk);
    }
    // Tested after the writes above, because they may have set m_failed just now.
    if (m_failed) keep_whole_frames();
    // The descriptor is given up even if close() fails, and that failure is reported only when no
    // earlier one is.
    if (::close(std::exchange(m_fd, -1)) != 0 && result) result = fail(errno);
    return result;
}

}  // namespace sondrel
