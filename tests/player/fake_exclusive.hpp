#pragma once
// A scripted exclusive-mode backend: which formats a device accepts, what activation and
// initialisation answer, and the packets its capture hands out. Counts live clients so tests see
// every one released.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "player/exclusive_backend.hpp"

namespace sondrel::test {

struct ScriptedPacket {
    std::vector<std::uint8_t> bytes;  // empty with frames > 0: a null data pointer
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
};

struct FakeExclusiveScript {
    // (channels, container, valid, rate) accepted.
    std::set<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, std::uint32_t>> accepted;
    std::deque<ResultCode> activate_failures;    // popped per activation: 0 means succeed
    std::deque<ResultCode> initialize_failures;  // popped per initialisation: 0 means succeed
    std::uint32_t buffer_frames = 4416;
    std::deque<ScriptedPacket> packets;
    std::optional<ResultCode> fail_after_packets;  // next_packet_size fails once they are out
    std::string message = "  The system says no.\r\n";
};

class FakeExclusiveBackend : public ExclusiveBackend {
public:
    explicit FakeExclusiveBackend(FakeExclusiveScript script) : m_script(std::move(script)) {}

    std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> activate(
        const std::string& endpoint_id) override;
    std::string system_message(ResultCode) override { return m_script.message; }

    std::mutex lock;
    std::vector<WaveFormat> probed;                  // every format asked about, in order
    std::vector<std::int64_t> initialize_durations;  // buffer durations asked for
    std::atomic<int> live_clients{0};
    std::atomic<int> stops{0};
    std::vector<std::string> activated_ids;
    FakeExclusiveScript m_script;
};

}  // namespace sondrel::test
