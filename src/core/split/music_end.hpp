#pragma once
// Where a side's music ends: its decay, closing notes, faint end and fading tail taken in, the
// run-out groove's noise left out.

#include <cstddef>
#include <optional>
#include <vector>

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

}  // namespace sondrel
