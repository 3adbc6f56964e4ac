#pragma once
// Sound after a side's music that may be music as well: notes, faint last notes or a swell of a
// hidden piece over the run-out groove, shown rather than lost.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/split/trim_levels.hpp"

namespace sondrel {

// The stretch from the side's end to the last sound after it, when that sound may be music: a
// dropped run clearly above the groove noise, or notes lasting half a second together. It is
// shown rather than lost, pauses and all: a pause before the first left-out note may lie inside
// the music as well as the notes do.
std::optional<WindowRun> left_out_after(TrimLevels& side, const std::vector<bool>& silent,
                                        const std::vector<WindowRun>& scanned, std::size_t kept_end,
                                        std::size_t end, std::size_t to);

}  // namespace sondrel
