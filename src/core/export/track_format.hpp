#pragma once

namespace sondrel {

// The kind of file a track is written as.
enum class TrackFormat { Flac, Wav };

}  // namespace sondrel
