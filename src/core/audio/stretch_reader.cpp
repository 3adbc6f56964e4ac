/*
 * Reads the next frames by a route fixed at construction: raw bytes unpacked into a reused integer
 * buffer where the reader offers a raw layout, and the reader's own blocks otherwise, as for float
 * recordings.
 */
#include "core/audio/stretch_reader.hpp"

namespace sondrel {

StretchReader::StretchReader(AudioReader& reader)
    : m_reader(reader), m_layout(reader.format().is_float ? std::nullopt : reader.raw_layout()) {
    if (m_layout) m_unpack = unpack_kernel(*m_layout, best_kernel_path());
}

std::expected<SampleChunk, AudioError> StretchReader::read(std::uint64_t frames) {
    if (!m_layout) {
        m_block = SONDREL_TRY(m_reader.read(frames));
        if (const auto* ints = m_block.ints()) return SampleChunk{*ints, {}};
        if (const auto* floats = m_block.floats()) return SampleChunk{{}, *floats};
        return SampleChunk{};
    }
    const AudioFormat& format = m_reader.format();
    const std::size_t channels = format.channels;
    // Grown only: a vector resized down and up again would clear what it regains.
    if (m_ints.size() < frames * channels) m_ints.resize(frames * channels);
    std::uint64_t done = 0;
    while (done < frames) {
        const std::uint64_t got = SONDREL_TRY(m_reader.read_raw(frames - done, m_bytes));
        // A short read only leads to another try; zero frames means the end, and the chunk then
        // holds what was gathered so far.
        if (got == 0) break;
        // Each pass unpacks behind the frames already done. The last argument is 8 for 24-bit
        // samples and 16 for 16-bit ones.
        m_unpack(m_bytes.data(), m_ints.data() + done * channels, got * channels, 32 - format.bits);
        done += got;
    }
    return SampleChunk{std::span<const std::int32_t>(m_ints).first(done * channels), {}};
}

}  // namespace sondrel
