#pragma once
// A long stretch below the silence threshold whose level sits several dB above the groove noise is
// not silence: it holds a quiet track, or a quiet track's start or end. Only the parts of it that
// go down to the groove noise are gaps between tracks.

#include <cstddef>
#include <span>
#include <vector>

#include "core/audio/band_levels.hpp"

namespace sondrel {

// The gaps in windows [from, to) of `levels` (windows of `hop_secs`), a stretch the silence mask
// heard as silent: when it is long, lies inside the recording and on the whole clearly above the
// groove noise at `floor_db`, the parts of it that go down to that noise, held apart by seconds of
// quiet sound, in time order (none when no part does); otherwise the whole stretch. A stretch
// holding a dropout or digital silence stays whole.
std::vector<WindowSpan> groove_noise_stretches(std::span<const float> levels, double hop_secs,
                                               float floor_db, std::size_t from, std::size_t to);

}  // namespace sondrel
