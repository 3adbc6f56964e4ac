#pragma once
// The test program's recording input: a record of release 4242 played from the moment a
// recording starts, eight times faster than real time, with the pauses between tracks, the flip
// and a run-out of quiet surface noise after the last side that never ends (in real time once the
// live analysis has had the 20 s it needs to call the record finished).
//
// Two variables steer it: SONDREL_TEST_INPUT_LOG names a file that gets a line "open" when the
// input opens and "close" once it is closed again, and SONDREL_TEST_INPUT_DELAY_MS makes each
// opening take that long.

#include "player/open_input.hpp"

namespace sondrel::test {

InputOpener fake_input_opener();

}  // namespace sondrel::test
