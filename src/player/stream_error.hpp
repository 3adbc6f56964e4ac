#pragma once
// A running stream's error as the audio device layer reports it: the recorder and the player react
// to the kind, and show the text.

#include <string>

namespace sondrel {

enum class StreamErrorKind {
    DeviceBusy,          // temporarily
    Rerouted,            // the audio route changed; the stream moved to another device
    DeviceNotAvailable,  // unplugged or gone
    HostNotAvailable,    // the audio service went away
    ConfigInvalidated,   // the stream must be rebuilt
    RealtimeDenied,      // real-time scheduling refused for the audio thread
    Xrun,                // buffer underrun or overrun
    InvalidArgument,
    PermissionDenied,
    ResourceLimit,
    ConfigNotSupported,
    NotSupported,
    Backend,  // unclassified backend error
    Other,
};

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::Other;
    std::string text;  // the layer's own wording
};

}  // namespace sondrel
