#pragma once
// Where the needle was off the record in a recording of several sides: while a side is flipped the
// groove noise stops, and what is left lies far below it.

#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/level_stats.hpp"

namespace sondrel {

// The stretches of at least 3 s whose levels lie a dropout's depth or more below the groove noise
// floor, in time order; breaks of under half a second (a click while the record is handled) are
// bridged. A dropout is far shorter, and between the tracks of a side the groove noise never stops.
std::vector<TimeSpan> find_needle_lifts(const Envelope& envelope, const LevelStats& stats);

}  // namespace sondrel
