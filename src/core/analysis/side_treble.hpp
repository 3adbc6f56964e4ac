#pragma once
// The treble of the stretches between gaps that a pause's length parts: applause sounds alike there
// whatever its level. Loading measures it between the recording's own gaps, in its one read; a side
// of a whole-album recording, whose gaps are found again on its own levels, reads the few stretches
// between them that loading could not know.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/audio_format.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/treble.hpp"
#include "core/split/gaps.hpp"

namespace sondrel {

// The treble measured in one stretch of a recording; none where it has no treble to measure.
struct StretchTreble {
    FrameSpan span;
    std::optional<Treble> treble;

    bool operator==(const StretchTreble&) const = default;
};

// The trebles between the gaps of `gaps` (in the recording's seconds, sorted) of the recording
// `reader` reads, as `add_stretch_trebles` asks for them on every side. The reader's position is
// changed.
std::expected<std::vector<StretchTreble>, AudioError> measure_stretch_trebles(
    AudioReader& reader, std::span<const Gap> gaps);

// Sets `treble_after` of each gap of `gaps` (in the recording's seconds, sorted) within
// [start_secs, end_secs] whose next gap lies there too, a pause's length after it, where the sound
// between is not clearly below the music on both sides. Taken from `measured`, or read from the
// recording at `path` (null when there is none to read) of `format` where it lacks them; a
// recording that cannot be read as it was loaded leaves those unset.
void add_stretch_trebles(const std::filesystem::path* path, const AudioFormat& format,
                         std::span<const StretchTreble> measured, double start_secs,
                         double end_secs, std::span<Gap> gaps);

}  // namespace sondrel
