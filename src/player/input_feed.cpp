/*
 * Feeds a recorder from code instead of a device. Both openers create one RecorderShared and give
 * it to the feed and the Recorder, so pushed blocks reach the recorder through it.
 */
#include "player/input_feed.hpp"

#include <algorithm>
#include <thread>

#include "player/thread_name.hpp"

namespace sondrel {

// At most two channels of a frame are recorded: a stream of 6 gives 2, a mono stream 1.
InputFeed::InputFeed(std::shared_ptr<RecorderShared> shared, std::uint16_t stream_channels)
    : m_shared(std::move(shared)),
      m_stream_channels(stream_channels),
      m_recorded_channels(std::min<std::uint16_t>(stream_channels, 2)) {}

FedInput open_fed_input(const InputInfo& info, std::uint16_t bits, std::uint16_t stream_channels) {
    auto shared = std::make_shared<RecorderShared>();
    InputFeed feed(shared, stream_channels == 0 ? info.channels : stream_channels);
    return FedInput{Recorder(InputHandle(), info, shared, bits), std::move(feed)};
}

Recorder open_source_input(const InputInfo& info, std::uint16_t bits, std::uint16_t stream_channels,
                           InputSource source) {
    auto shared = std::make_shared<RecorderShared>();
    StopChannel stop = make_stop_channel();
    std::thread thread([feed = InputFeed(shared, stream_channels), source = std::move(source),
                        receiver = std::move(stop.receiver)]() mutable {
        name_this_thread("sondrel-input");
        try {
            source(feed, receiver);
        } catch (...) {
            // An input that fails simply delivers nothing more.
        }
    });
    // The handle's release() sends the stop and joins, so it waits for as long as the source takes
    // to return.
    return Recorder(InputHandle(std::move(stop.sender), std::move(thread)), info, shared, bits);
}

}  // namespace sondrel
