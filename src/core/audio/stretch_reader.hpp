#pragma once
// Short stretches of a recording, read a chunk at a time into memory reused from chunk to chunk:
// the levels around a recording's gaps read many stretches of a few seconds, and a fresh block
// for each would be memory to fault in and clear, costing more than the reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/level_kernels.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/sample_unpack.hpp"
#include "core/util/try.hpp"

namespace sondrel {

// One chunk's interleaved samples: integers right-aligned to the format's bits, or floats as
// stored; valid until the next read.
struct SampleChunk {
    std::span<const std::int32_t> ints;
    std::span<const float> floats;

    std::size_t size() const { return ints.size() + floats.size(); }
};

class StretchReader {
public:
    explicit StretchReader(AudioReader& reader);

    // Frames [from, to) of the recording (fewer at its end), handed to `take` a chunk at a time:
    // whole groups of `step` frames each, but for a partial group at the end.
    template <typename Take>
    std::expected<void, AudioError> read_groups(std::uint64_t from, std::uint64_t to,
                                                std::size_t step, Take&& take) {
        SONDREL_TRY(m_reader.seek(from));
        const std::uint64_t chunk =
            std::uint64_t{step} * std::max<std::uint64_t>(kChunkFrames / step, 1);
        const std::size_t channels = m_reader.format().channels;
        for (std::uint64_t at = from; at < to;) {
            const std::uint64_t wanted = std::min(chunk, to - at);
            const SampleChunk samples = SONDREL_TRY(read(wanted));
            take(samples);
            if (samples.size() < wanted * channels) break;
            at += wanted;
        }
        return {};
    }

private:
    // About this many frames are read at a time: small enough to stay in the cache.
    static constexpr std::uint64_t kChunkFrames = 16384;

    // The next at most `frames` frames: all of them unless the recording ends first.
    std::expected<SampleChunk, AudioError> read(std::uint64_t frames);

    AudioReader& m_reader;
    std::optional<SampleLayout> m_layout;
    UnpackKernel m_unpack = nullptr;  // for the raw layout
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::int32_t> m_ints;
    SampleBlock m_block;  // a reader without a raw layout's last block
};

}  // namespace sondrel
