#pragma once
// What the review session plays through. The desktop application hands in the real audio output;
// tests hand in a fake.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace sondrel {

struct Playhead {
    std::size_t recording = 0;  // index in the review's recording list
    std::uint64_t frame = 0;

    bool operator==(const Playhead&) const = default;
};

class Player {
public:
    virtual ~Player() = default;
    // Plays frames [from, to) of that recording, replacing any playback; the error is a message
    // text.
    virtual std::expected<void, std::string> play(std::size_t recording, std::uint64_t from_frame,
                                                  std::uint64_t to_frame) = 0;
    virtual void stop() = 0;
    // Where the playhead is while something plays; none otherwise.
    virtual std::optional<Playhead> position() const = 0;
};

}  // namespace sondrel
