#pragma once
// The ALSA host: PCM devices from the configuration's hints, shared streams run by threads of
// ours, and direct capture from "hw:" devices for exclusive mode. ALSA's own messages to standard
// error are silenced.

#include <memory>

#include "player/device.hpp"
#include "player/exclusive_backend.hpp"

namespace sondrel {

std::shared_ptr<AudioHost> make_alsa_host();
// Opens "hw:" devices directly (no plug conversion), non-blocking so a busy device reports busy.
std::shared_ptr<ExclusiveBackend> make_alsa_exclusive_backend();

// Turns ALSA's diagnostics on standard error off, once per process.
void silence_alsa_messages();

}  // namespace sondrel
