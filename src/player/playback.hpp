#pragma once
// The review's player: one thread that owns the output stream on the default output, decodes a
// requested frame range, adapts it to the stream and hands it to the output callback; it publishes
// the playhead and pauses the output after a while without playback.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/review/player.hpp"
#include "player/device.hpp"

namespace sondrel {

struct PlayerTiming {
    std::chrono::milliseconds tick{16};           // playhead updates while playing
    std::chrono::milliseconds healthy{1000};      // the longest gap between output callbacks
    std::chrono::milliseconds idle_pause{10000};  // output paused after this long idle
};

struct OutputConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t out_channels = 0;  // min(channels, 2)

    bool operator==(const OutputConfig&) const = default;
};

// The first float range holding the rate with enough channels; else the range with the highest
// maximum rate (the last of equals) at that rate. "the audio device doesn't take float samples".
std::expected<OutputConfig, std::string> choose_output_config(const AudioDevice& device,
                                                              std::uint32_t rate,
                                                              std::uint16_t channels);

class AudioPlayer final : public Player {
public:
    // Plays on the system's default output.
    explicit AudioPlayer(std::vector<std::filesystem::path> paths);
    AudioPlayer(std::vector<std::filesystem::path> paths, std::shared_ptr<AudioHost> host,
                PlayerTiming timing = {});
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer() override;

    // Blocks while the range is decoded and installed. Errors: the recording's read error,
    // "no audio output device", "the audio device doesn't take float samples", the layer's texts,
    // "the player has stopped", "recording {index} isn't loaded".
    std::expected<void, std::string> play(std::size_t recording, std::uint64_t from_frame,
                                          std::uint64_t to_frame) override;
    // The playhead is gone from this moment until the next play.
    void stop() override;
    std::optional<Playhead> position() const override { return playhead(); }
    std::optional<Playhead> playhead() const;

    struct Shared;
    struct Command;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace sondrel
