/*
 * Reads frames in sequence from one block of sample data and unpacks them to integers or floats,
 * or hands out the stored bytes. Two positions have to agree: the byte position of m_input and the
 * count m_frames_left, which caps both kinds of read at the promised end. Reads lower the count
 * after they succeed, and a successful seek sets both anew.
 */
#include "core/audio/sample_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

namespace sondrel {

AudioError input_failure(const std::filesystem::path& path, const InputError& error) {
    if (error.is_end_of_file()) return AudioError::damaged(path, "the file ends early");
    return AudioError::read(path, error.error);
}

// Does not seek: the input must already stand at data_start, since m_frames_left begins at the
// full frame count. A frame is one slot per channel, so 24-bit stereo in 3-byte slots gives 2 × 3
// = 6 bytes.
SampleStream::SampleStream(std::filesystem::path path, FileInput input, AudioFormat format,
                           std::uint64_t data_start, SampleLayout layout)
    : m_path(std::move(path)),
      m_input(std::move(input)),
      m_format(format),
      m_data_start(data_start),
      m_layout(layout),
      m_frame_bytes(std::uint64_t{format.channels} * layout.slot_bytes),
      m_frames_left(format.frames) {}

std::uint64_t SampleStream::frames_on_disk() const {
    std::uint64_t position = m_input.position();
    std::uint64_t size = m_input.size_at_open();
    // Keeps the unsigned subtraction below from wrapping and the division from having a zero
    // divisor.
    if (size <= position || m_frame_bytes == 0) return 0;
    // The division drops a partial frame: 1000 bytes left at 6 bytes a frame count as 166 frames,
    // even if the header promises 500.
    return std::min(m_frames_left, (size - position) / m_frame_bytes);
}

template <typename Sample>
std::expected<std::vector<Sample>, AudioError> SampleStream::read_frames(std::uint64_t frames) {
    const std::uint64_t channels = m_format.channels;
    std::vector<Sample> samples;
    // Reserves for what the file held, not for what was asked; if frames_on_disk() is too low, the
    // vector simply grows in the loop.
    samples.reserve(std::min(frames, frames_on_disk()) * channels);
    for (std::uint64_t done = 0; done < frames;) {
        // A request for 150000 frames runs as 65536, 65536 and 18928.
        const std::uint64_t step = std::min(frames - done, kStepFrames);
        m_bytes.resize(step * m_frame_bytes);
        // A failure in a later step drops the samples of the earlier ones too, so the caller gets
        // an error and no partial block.
        if (auto ok = m_input.read_exact(m_bytes); !ok) {
            return std::unexpected(input_failure(m_path, ok.error()));
        }
        const std::size_t count = step * channels;
        const std::size_t old_size = samples.size();
        // Resizing may move the buffer, so the output pointer is taken from data() afterwards.
        samples.resize(old_size + count);
        if constexpr (std::is_same_v<Sample, float>) {
            unpack_floats_le(m_bytes.data(), samples.data() + old_size, count);
        } else {
            unpack_ints(m_bytes.data(), samples.data() + old_size, count, m_layout.slot_bytes,
                        m_layout.order, m_format.bits);
        }
        done += step;
    }
    return samples;
}

std::expected<SampleBlock, AudioError> SampleStream::read(std::uint64_t max_frames) {
    const std::uint64_t frames = std::min(m_frames_left, max_frames);
    // A default SampleBlock holds End, the first alternative of its variant.
    if (frames == 0) return SampleBlock{};
    SampleBlock block;
    if (m_format.is_float) {
        auto samples = read_frames<float>(frames);
        if (!samples) return std::unexpected(std::move(samples).error());
        block.samples = std::move(*samples);
    } else {
        auto samples = read_frames<std::int32_t>(frames);
        if (!samples) return std::unexpected(std::move(samples).error());
        block.samples = std::move(*samples);
    }
    m_frames_left -= frames;
    return block;
}

std::expected<std::uint64_t, AudioError> SampleStream::read_raw(std::uint64_t max_frames,
                                                                std::vector<std::uint8_t>& bytes) {
    // Callers must loop on the returned count: 100000 frames come as 65536 and then 34464.
    const std::uint64_t frames = std::min({m_frames_left, max_frames, kStepFrames});
    bytes.resize(frames * m_frame_bytes);
    if (auto ok = m_input.read_exact(bytes); !ok) {
        return std::unexpected(input_failure(m_path, ok.error()));
    }
    m_frames_left -= frames;
    return frames;
}

std::expected<void, AudioError> SampleStream::seek(std::uint64_t frame) {
    if (frame > m_format.frames) {
        return std::unexpected(AudioError::damaged(
            m_path, fmt::format("can't seek to frame {} of {}", frame, m_format.frames)));
    }
    if (auto ok = m_input.seek(m_data_start + frame * m_frame_bytes); !ok) {
        return std::unexpected(input_failure(m_path, ok.error()));
    }
    m_frames_left = m_format.frames - frame;
    return {};
}

}  // namespace sondrel
