#pragma once
// Where a side's music ends: its decay, closing notes, faint end and fading tail taken in, the
// run-out groove's noise left out.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/audio/band_levels.hpp"
#include "core/split/trim_levels.hpp"

namespace sondrel {

// Where the music ends: the last run widened, with its closing notes, a faint end and a fading
// tail taken in and the groove's tail left out, up to a quiet second.
std::size_t music_end(TrimLevels& side, const std::vector<bool>& silent,
                      const std::vector<WindowRun>& scanned, std::size_t last_run_end,
                      std::size_t start, std::size_t to);

// Whether windows [from, to) fade on above the run-out groove's noise after `end` (up to
// `limit`): every second of them audibly above it and none louder than the last seconds
// before `from`. False when too little groove follows `end` to tell its level.
bool fades_through(TrimLevels& side, std::size_t from, std::size_t to, std::size_t end,
                   std::size_t limit);

// Where the music's last notes end above the rumble after window `end` (up to `to`): a tail that
// sinks under loud rumble in the plain levels may still ring well above the groove's hiss there.
// `band` must hold the levels from `end` on, over as many seconds as the groove's noise is judged
// on; `end` when it does not, or when sound runs on to where those levels stop, as more music or
// noise growing does: no tail ends there.
std::size_t band_tail_end(BandView band, std::size_t end, std::size_t to, double hop_secs);

}  // namespace sondrel
