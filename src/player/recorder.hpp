#pragma once
// An opened recording input and the recording it writes: start, stop, discard, status, meters and
// the live envelope. The input runs from the open until the Recorder is destroyed; recordings come
// and go on it.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/envelope.hpp"
#include "player/input_info.hpp"
#include "player/recorder_shared.hpp"

namespace sondrel {

struct RecorderStatus {
    std::optional<std::uint64_t> first_clip_frame;  // counted from the file's start
    std::optional<std::string> error;
    std::uint64_t frames_written = 0;
    std::uint64_t bytes = 0;  // frames x channels x bits/8 + 44, for both depths
    std::uint64_t overrun_frames = 0;
    std::uint64_t dropouts = 0;
    std::uint64_t clipped_samples = 0;
    bool recording = false;
    bool rerouted = false;
    bool full = false;

    bool operator==(const RecorderStatus&) const = default;
};

struct FinishedRecording {
    std::filesystem::path path{};
    std::optional<std::uint64_t> first_clip_frame{};
    std::optional<std::string> error{};
    std::uint64_t frames_written = 0;
    std::uint64_t overrun_frames = 0;
    std::uint64_t dropouts = 0;
    std::uint64_t clipped_samples = 0;
    bool rerouted = false;
    bool full = false;
};

struct Meter {
    std::vector<float> peak_db;  // per recorded channel, -120 at the floor
    std::vector<bool> clipped;   // per recorded channel: the clip lamp
};

inline constexpr float kMeterFloorDb = -120.0F;
inline constexpr std::chrono::seconds kClipLampHold{5};

class Recorder {
public:
    using Clock = std::chrono::steady_clock;

    // `bits` is the requested depth, 16 or 24; the input dithers when its stream is deeper.
    Recorder(InputHandle input, const InputInfo& info, std::shared_ptr<RecorderShared> shared,
             std::uint16_t bits);
    Recorder(Recorder&&) noexcept = default;
    Recorder& operator=(Recorder&&) = delete;
    // Stops a running recording, then stops and joins the input thread.
    ~Recorder();

    // Starts a new WAV file, which must not exist yet. Errors: "already recording", a stored input
    // or write error, "can't create {path}: …", "can't write {path}: …", the system's text when the
    // writer thread can't start.
    std::expected<void, std::string> start(const std::filesystem::path& path);
    // Ends the recording and waits until the file is finished. Errors: "not recording", the
    // writer's error, "the recorder stopped unexpectedly".
    std::expected<FinishedRecording, std::string> stop();
    // Stops and deletes the file; without a recording nothing is done.
    std::expected<void, std::string> discard();

    RecorderStatus status() const;
    bool recording() const { return m_session.has_value(); }
    Meter meter() { return meter_at(Clock::now()); }
    Meter meter_at(Clock::time_point now);
    std::optional<Envelope> live_snapshot() const;
    // The same written over `envelope` in its own buffers (see live_envelope_snapshot_into); false,
    // leaving it alone, when no recording has started.
    bool live_snapshot_into(Envelope& envelope) const;

    const std::string& device() const { return m_device; }
    const std::optional<std::string>& note() const { return m_note; }
    void set_note(std::optional<std::string> note) { m_note = std::move(note); }
    const std::optional<std::string>& advice() const { return m_advice; }
    std::uint32_t rate() const { return m_rate; }
    std::uint16_t bits() const { return m_bits; }
    std::uint16_t channels() const { return m_channels; }
    bool dither() const { return m_dither; }
    const std::shared_ptr<RecorderShared>& shared() const { return m_shared; }

    // Tests lower the data size cap to reach it quickly.
    void set_data_cap_bytes(std::uint64_t cap_bytes) { m_cap_bytes = cap_bytes; }

private:
    struct Session {
        std::filesystem::path path;
        std::thread writer;
        std::future<std::expected<void, std::string>> result;
    };
    struct ClipLamps {
        std::mutex lock;
        std::array<std::optional<Clock::time_point>, 2> since;
    };

    friend std::vector<bool> clip_lamps(Recorder& recorder, Clock::time_point now, bool recording);

    InputHandle m_input;
    std::string m_device;
    std::optional<std::string> m_note;
    std::optional<std::string> m_advice;
    std::optional<Session> m_session;
    std::shared_ptr<RecorderShared> m_shared;
    std::uint32_t m_rate;
    std::uint16_t m_bits;
    std::uint16_t m_channels;
    std::unique_ptr<ClipLamps> m_lamps;
    bool m_dither;
    std::uint64_t m_cap_bytes;
};

// Per channel, whether its clip lamp is lit at `now`; takes the clip flags the capture set.
std::vector<bool> clip_lamps(Recorder& recorder, Recorder::Clock::time_point now, bool recording);

}  // namespace sondrel
