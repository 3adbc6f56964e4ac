#pragma once
// How a stretch sounds in the treble, above a few kilohertz: how much of its power lies there, and
// how alike the channels are there. Applause is broadband noise from many hands and keeps much of
// its power in the treble, its channels unlike; music and quiet passages keep little there, and
// what they keep (cymbals, crickets) is mixed alike into both channels. Measured only on the few
// stretches asked for.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/audio_error.hpp"
#include "core/audio/reader.hpp"

namespace sondrel {

// Frames [from, to) of a recording.
struct FrameSpan {
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    bool operator==(const FrameSpan&) const = default;
};

struct Treble {
    // The treble level of the channels' sum less its whole level, in dB.
    float share_db = 0.0F;
    // The treble level of the channels' difference less that of their sum, in dB: near 0 where
    // the channels are unlike, far below where they are alike; never below -120 (one channel).
    float width_db = 0.0F;

    bool operator==(const Treble&) const = default;
};

// The treble of each of `spans`; none for a span that is empty, silent, without treble or past
// the recording's end. The reader's position is changed.
std::expected<std::vector<std::optional<Treble>>, AudioError> measure_treble(
    AudioReader& reader, std::span<const FrameSpan> spans);

}  // namespace sondrel
