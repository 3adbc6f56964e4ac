#pragma once
// What an opened input reports to its opener, and the handle of the thread that owns its capture.

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "player/stop_channel.hpp"

namespace sondrel {

struct InputInfo {
    std::string device;                 // display name
    std::optional<std::string> advice;  // for a bit-exact recording
    std::optional<std::string> note;    // left empty by the open routines; open_input fills it
    std::uint32_t rate = 0;             // the stream's real rate
    std::uint16_t channels = 0;         // min(stream channels, 2)
    std::uint16_t bits = 0;             // the stream's effective depth: 16 or 24

    bool operator==(const InputInfo&) const = default;
};

// The running "sondrel-input" thread. The capture ends when that thread drops its stream.
class InputHandle {
public:
    InputHandle() = default;
    InputHandle(StopSender stop, std::thread thread)
        : m_stop(std::move(stop)), m_thread(std::move(thread)) {}
    InputHandle(InputHandle&&) noexcept = default;
    InputHandle& operator=(InputHandle&& other) noexcept;
    ~InputHandle() { release(); }

    // Sends the stop message and joins the thread; returns at once when it already ended. Safe to
    // call again.
    void release();

private:
    StopSender m_stop;
    std::thread m_thread;
};

}  // namespace sondrel
