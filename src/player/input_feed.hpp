#pragma once
// An input whose blocks come from code rather than a device: tests push synthetic audio through it,
// and a source function can run as the input thread the way a device's capture would.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "player/recorder.hpp"
#include "player/stop_channel.hpp"

namespace sondrel {

// The capture side of an opened input: what a device's data and error callbacks would call.
class InputFeed {
public:
    InputFeed(std::shared_ptr<RecorderShared> shared, std::uint16_t stream_channels);

    // Interleaved frames of `stream_channels` samples each, full scale 1.0.
    void push(std::span<const float> samples) {
        on_input_block(*m_shared, samples, m_stream_channels, m_recorded_channels);
    }
    void report(const StreamError& error) { input_error_callback(*m_shared, error); }

    std::uint16_t stream_channels() const { return m_stream_channels; }
    // The input's counters, for sources that pace themselves by what the writer has taken.
    const RecorderShared& shared() const { return *m_shared; }

private:
    std::shared_ptr<RecorderShared> m_shared;
    std::uint16_t m_stream_channels;
    std::uint16_t m_recorded_channels;
};

struct FedInput {
    Recorder recorder;
    InputFeed feed;
};

// A Recorder with no input thread, fed from the caller's thread. `info.channels` is what is
// recorded; `stream_channels` (0: the same) is what the feed delivers per frame.
FedInput open_fed_input(const InputInfo& info, std::uint16_t bits,
                        std::uint16_t stream_channels = 0);

// Runs `source` on a "sondrel-input" thread until it returns or the Recorder is destroyed; the
// source should return soon after `stop` fires. Exceptions thrown by the source end the input.
using InputSource = std::function<void(InputFeed& feed, const StopReceiver& stop)>;
Recorder open_source_input(const InputInfo& info, std::uint16_t bits, std::uint16_t stream_channels,
                           InputSource source);

}  // namespace sondrel
