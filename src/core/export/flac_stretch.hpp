#pragma once
// One stretch of a FLAC track: whole 4,096-sample frames from a frame boundary on, encoded into
// memory by an encoder of its own with the frames numbered as in the whole track, and read back
// from the file once it is there. Stretches encoded on several workers and put in the file in
// order make the same bytes as one encoder over the whole track.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/export/write_failure.hpp"

namespace sondrel {

struct FlacStretchFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

// The encoded frames of a stretch and their sizes.
struct FlacStretchBytes {
    std::vector<std::uint8_t> bytes;
    std::uint64_t frames = 0;  // FLAC frames
    std::uint64_t min_frame_bytes = 0;
    std::uint64_t max_frame_bytes = 0;
};

class FlacStretchEncoder {
public:
    // The stretch's first frame is frame `first_frame` of the track. The frames go into `room`
    // (emptied first), whose capacity is kept from stretch to stretch: fresh pages cost more than
    // encoding into warm ones.
    static std::expected<FlacStretchEncoder, WriteFailure> start(
        const FlacStretchFormat& format, std::uint64_t first_frame,
        std::vector<std::uint8_t> room = {});

    FlacStretchEncoder(FlacStretchEncoder&&) noexcept;
    FlacStretchEncoder& operator=(FlacStretchEncoder&&) noexcept;
    ~FlacStretchEncoder();

    // Interleaved samples, in order; only the track's last stretch may end inside a frame.
    std::expected<void, WriteFailure> push(std::span<const std::int32_t> samples);
    std::expected<FlacStretchBytes, WriteFailure> finish();

    struct State;

private:
    explicit FlacStretchEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Appends interleaved samples to `packed` as a FLAC stream's MD5 takes them: each little-endian in
// (bits + 7) / 8 bytes. A stretch keeps its samples so, half the size for 16 bits, ready for the
// digest and for the comparison after reading back.
void pack_flac_samples(std::span<const std::int32_t> samples, std::uint16_t bits,
                       std::vector<std::uint8_t>& packed);

// Decodes the stretch's frames as the file at `fd` holds them at `offset` (`bytes` long) and
// compares them with `packed`, the samples it was encoded from as pack_flac_samples gives them; the
// frames must be numbered from `first_frame` and fill the region exactly. None when they match,
// else the text of the first difference or of the decoder's error.
std::optional<std::string> read_back_flac_stretch(int fd, std::uint64_t offset, std::uint64_t bytes,
                                                  const FlacStretchFormat& format,
                                                  std::uint64_t first_frame,
                                                  std::span<const std::uint8_t> packed);

}  // namespace sondrel
