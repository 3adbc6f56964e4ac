#pragma once
// The lead-in groove before a side's music: where its noise gives way to the music, the needle's
// click as it drops, and whether a stretch taken for groove noise may be quiet music instead.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/split/trim_levels.hpp"

namespace sondrel {

// Where the music begins after a stretch of lead-in groove noise at the start, if there is one.
std::optional<std::size_t> lead_in_end(TrimLevels& side, std::size_t start, std::size_t end);

// Where the music starts after a loud onset right at the start that falls quiet at once: the
// click of the needle dropping into the groove is skipped, a hit of the music is kept. A click
// is over in a few milliseconds, a hit rings on with a body and a decay; a sound too long for
// a click yet too short for a hit is kept, and the start asks for a look.
OpeningOnset skip_needle_drop(TrimLevels& side, std::size_t start, std::size_t end);

// Where the music starts after a stretch of lead-in groove noise that the silence mask heard as
// sound, if it does: the stretch lasts as long as a lead-in groove plays, at the level of the
// groove before `start` (or, where none plays, of its own first second), that level lying near
// the noise floor, with no note in it, and sound rising out of it stays above it.
std::optional<std::size_t> after_groove_head(TrimLevels& side, std::size_t start, std::size_t from,
                                             std::size_t end);

// Whether a stretch [from, to) taken for lead-in groove noise may be quiet music instead: groove
// noise is steady, so one that leaps well above it, rises, falls silent after a phrase, or lies
// clearly above it for a time no lead-in groove plays, such as a pad or a drone opening the side.
bool may_be_quiet_music(TrimLevels& side, const std::vector<bool>& silent, std::size_t from,
                        std::size_t to);

}  // namespace sondrel
