#pragma once
// The stream an answer on the page's scheme is read from.

#include <gio/gio.h>

namespace sondrel {

// A stream over `body` (a new reference of it is taken) whose every read gives at most a few KiB,
// and whose asynchronous reads are answered at once rather than one per turn of the main loop.
//
// WebKit hands each read of an answer to the page as one message. A message over 4 KiB travels
// through shared memory that both processes map and unmap again, at a cost far above that of its
// bytes; a smaller one goes inline on the socket. Short reads make a 1 MiB answer about ten times
// faster; answering them without waiting for the main loop takes off about a further third.
GInputStream* answer_stream_new(GBytes* body);

}  // namespace sondrel
