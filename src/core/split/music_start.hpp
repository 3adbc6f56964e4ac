#pragma once
// What a side's music takes in before its first run of sound: short opening notes, a beat of
// ticks, a faint start and faint phrases, and the swelling sound left out before it.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/split/trim_levels.hpp"

namespace sondrel {

// Short first notes (shorter than the runs the scan keeps), clearly above the groove noise and
// each at most 2 s before the music that follows, are part of the music; blips too short for a
// note between them count as silence.
std::size_t take_in_opening_notes(TrimLevels& side, const std::vector<bool>& silent,
                                  std::size_t start, std::size_t from);

// Ticks keeping time into the music are its opening beat, not the needle's clicks: they are
// kept, and the start asks for a look. So it does for a note clearly above the groove noise
// left out before the start, too far ahead of the music to join it, which may be its first,
// and for a faint phrase further ahead.
OpeningOnset take_in_opening_beat(TrimLevels& side, const std::vector<bool>& silent,
                                  const std::vector<WindowRun>& scanned, std::size_t start,
                                  std::size_t from);

// The first notes of a fade-in or a quiet intro that lie at the level of the groove noise
// before them.
std::size_t take_in_faint_start(TrimLevels& side, std::size_t start, std::size_t from);

// Where the first of the faint phrases before `start` begins, each ending at most 2 s before
// the sound after it: a quiet intro pausing before the music. `start` when there is none.
std::size_t take_in_faint_phrases(TrimLevels& side, std::size_t start, std::size_t lo);

// Where a slow fade-in opening the side at `start` began under the lead-in groove's noise, after
// any digital silence from `from`: its first seconds lift that noise a little. `start` when they
// do not.
std::size_t take_in_creeping_start(TrimLevels& side, std::size_t start, std::size_t from);

// The faint sound before `start`, after any digital silence, that may hold a quiet piece
// rather than lead-in groove noise: it runs on for longer than a lead-in groove plays, and
// seconds on end of it swell above its quietest second, where groove noise keeps its level.
// None when the stretch is short or steady.
std::optional<WindowRun> swelling_head(TrimLevels& side, std::size_t start, std::size_t from);

// Where the last run of the scan ending at or before `start` ends; `from` when none does.
std::size_t last_end_before(const std::vector<WindowRun>& scanned, std::size_t start,
                            std::size_t from);

}  // namespace sondrel
