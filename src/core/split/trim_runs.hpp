#pragma once
// The runs of sound a side's trimming keeps: faint ends, bursts of the run-out groove after the
// music and the needle's bursts on the lead-in groove before it are dropped.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/split/trim_levels.hpp"

namespace sondrel {

void drop_faint_ends(TrimLevels& side, std::vector<WindowRun>& runs);

// Bursts of quiet sound after a pause at the end of a side are run-out groove, not music.
void drop_run_out_tail(TrimLevels& side, std::vector<WindowRun>& runs);

// The same for quiet bursts before the music: the needle finding the lead-in groove.
void drop_lead_in_head(TrimLevels& side, std::vector<WindowRun>& runs);

}  // namespace sondrel
