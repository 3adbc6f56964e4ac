/*
 * Plays a FakeExclusiveScript back through the exclusive-mode interfaces: activate hands out a
 * FakeClient, and that client hands out a FakeCapture. Both keep only a reference to the backend,
 * which must outlive them. Failures and packets are consumed from the backend's single script, so
 * a code used up by one client is gone for the next. The mutex guards the queues and the recorded
 * lists, while the client and stop counters are atomics changed without it.
 */
#include "fake_exclusive.hpp"

namespace sondrel::test {
namespace {

class FakeCapture : public ExclusiveCapture {
public:
    explicit FakeCapture(FakeExclusiveBackend& backend) : m_backend(backend) {}

    std::expected<std::uint32_t, ResultCode> next_packet_size() override {
        std::lock_guard guard(m_backend.lock);
        auto& script = m_backend.m_script;
        if (script.packets.empty()) {
            // Reached only when the packets are used up, so the failure comes after the last of
            // them. Without a failure code, 0 says that nothing is waiting.
            if (script.fail_after_packets) return std::unexpected(*script.fail_after_packets);
            return 0;
        }
        return script.packets.front().frames;
    }
    // Takes the front of the queue without checking it, so call it only after next_packet_size has
    // reported frames.
    std::expected<CapturePacket, ResultCode> get_buffer() override {
        std::lock_guard guard(m_backend.lock);
        // Moved into a member before the pop, so the pointer returned below stays valid until the
        // next get_buffer call.
        m_current = std::move(m_backend.m_script.packets.front());
        m_backend.m_script.packets.pop_front();
        return CapturePacket{m_current.bytes.empty() ? nullptr : m_current.bytes.data(),
                             m_current.frames, m_current.flags};
    }
    std::expected<void, ResultCode> release_buffer(std::uint32_t) override { return {}; }

private:
    FakeExclusiveBackend& m_backend;
    ScriptedPacket m_current;
};

class FakeClient : public ExclusiveClient {
public:
    // Paired with the destructor, so live_clients is the number of client objects that exist right
    // now.
    explicit FakeClient(FakeExclusiveBackend& backend) : m_backend(backend) {
        ++backend.live_clients;
    }
    ~FakeClient() override { --m_backend.live_clients; }

    bool is_format_supported(const WaveFormat& format) override {
        std::lock_guard guard(m_backend.lock);
        // Recorded before the answer, so refused formats are listed too. The channel mask is
        // recorded but takes no part in the match.
        m_backend.probed.push_back(format);
        return m_backend.m_script.accepted.contains(
            {format.channels, format.container_bits, format.valid_bits, format.rate});
    }
    std::expected<std::int64_t, ResultCode> device_period() override { return 30000; }
    std::expected<void, ResultCode> initialize(std::int64_t duration, std::int64_t,
                                               const WaveFormat&) override {
        std::lock_guard guard(m_backend.lock);
        m_backend.initialize_durations.push_back(duration);
        auto& failures = m_backend.m_script.initialize_failures;
        // Each call uses up one entry, a 0 included, so {code, 0} fails once and then succeeds. An
        // empty queue succeeds.
        if (!failures.empty()) {
            ResultCode code = failures.front();
            failures.pop_front();
            if (code != 0) return std::unexpected(code);
        }
        return {};
    }
    std::expected<std::uint32_t, ResultCode> buffer_size() override {
        return m_backend.m_script.buffer_frames;
    }
    std::expected<std::unique_ptr<ExclusiveCapture>, ResultCode> capture_service() override {
        return std::make_unique<FakeCapture>(m_backend);
    }
    std::expected<void, ResultCode> start() override { return {}; }
    std::expected<void, ResultCode> stop() override {
        ++m_backend.stops;
        return {};
    }

private:
    FakeExclusiveBackend& m_backend;
};

}  // namespace

std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> FakeExclusiveBackend::activate(
    const std::string& endpoint_id) {
    {
        std::lock_guard guard(lock);
        // Noted before the failure check, so refused activations appear in the list as well.
        activated_ids.push_back(endpoint_id);
        auto& failures = m_script.activate_failures;
        if (!failures.empty()) {
            ResultCode code = failures.front();
            failures.pop_front();
            if (code != 0) return std::unexpected(code);
        }
    }
    return std::make_unique<FakeClient>(*this);
}

}  // namespace sondrel::test
