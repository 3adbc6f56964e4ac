// libFuzzer target for the recording reader: any bytes must open as a recording or give an error,
// and every read and seek of an opened one must give samples or an error: no crash, no
// out-of-bounds access, no allocation for frames the file does not hold. Build and run with
// tests/fuzz/run-reader-fuzz.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/audio/reader.hpp"

namespace {

// The bytes as a file of their own, in memory; closed when the test is done.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : m_fd(::memfd_create("recording", MFD_CLOEXEC)) {
        if (m_fd < 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(m_fd, data + done, size - done);
            if (put <= 0) std::abort();
            done += static_cast<std::size_t>(put);
        }
    }
    ~MemoryFile() { ::close(m_fd); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// Reads to the end (or the first error) in blocks of `block` frames, through the raw reads too
// when the reader has them; the samples must be whole frames of the format's width.
void read_through(sondrel::AudioReader& reader, std::uint64_t block) {
    const sondrel::AudioFormat& format = reader.format();
    for (int reads = 0; reads < 64; ++reads) {
        auto samples = reader.read(block);
        if (!samples || samples->is_end()) return;
        const std::size_t count =
            samples->ints() ? samples->ints()->size() : samples->floats()->size();
        if (count == 0 || count % format.channels != 0) std::abort();
        if (const auto* ints = samples->ints()) {
            const std::int64_t top = std::int64_t{1} << (format.bits - 1);
            for (std::int32_t value : *ints)
                if (value < -top || value >= top) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    auto opened = sondrel::open_recording(file.path());
    if (!opened) {
        (void)opened.error().message();
        return 0;
    }
    sondrel::AudioReader& reader = **opened;
    const sondrel::AudioFormat format = reader.format();
    if (format.channels < 1 || format.channels > 2) std::abort();

    // The last byte picks the block size, so odd sizes and single frames are tried too.
    const std::uint64_t block = size > 0 ? std::uint64_t{data[size - 1]} + 1 : 1;
    read_through(reader, block);
    for (std::uint64_t frame :
         {std::uint64_t{0}, format.frames / 2, format.frames, format.frames + 1}) {
        if (!reader.seek(frame)) continue;
        if (frame > format.frames) std::abort();
        read_through(reader, block);
    }
    if (reader.raw_layout() && reader.seek(0)) {
        std::vector<std::uint8_t> bytes;
        for (int reads = 0; reads < 64; ++reads) {
            auto frames = reader.read_raw(block, bytes);
            if (!frames || *frames == 0) break;
        }
    }
    return 0;
}
