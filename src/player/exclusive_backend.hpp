#pragma once
// The calls exclusive-mode capture makes of the system, as a small interface: activate a client on
// a device, probe formats, initialise, start, and read packets. Failures are 32-bit result codes in
// the system's numbering; the ALSA backend maps its errors onto them, the fake one is scripted.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace sondrel {

using ResultCode = std::uint32_t;

inline constexpr ResultCode kDeviceInvalidated = 0x88890004;
inline constexpr ResultCode kUnsupportedFormat = 0x88890008;
inline constexpr ResultCode kDeviceInUse = 0x8889000A;
inline constexpr ResultCode kServiceNotRunning = 0x88890010;
inline constexpr ResultCode kExclusiveModeNotAllowed = 0x8889000E;
inline constexpr ResultCode kBufferSizeNotAligned = 0x88890019;

inline constexpr std::uint32_t kPacketSilent = 0x2;
inline constexpr std::uint32_t kPacketDiscontinuity = 0x1;

// The extensible wave format of a candidate: container bits per sample, valid bits, channels.
struct WaveFormat {
    std::uint16_t channels = 2;
    std::uint16_t container_bits = 16;
    std::uint16_t valid_bits = 16;
    std::uint32_t rate = 48000;
    std::uint32_t channel_mask = 3;  // front left and right; 4 (front centre) for mono

    std::uint16_t block_align() const {
        return static_cast<std::uint16_t>(channels * container_bits / 8);
    }
    bool operator==(const WaveFormat&) const = default;
};

struct CapturePacket {
    const std::uint8_t* data = nullptr;  // may be null
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
};

class ExclusiveCapture {
public:
    virtual ~ExclusiveCapture() = default;
    virtual std::expected<std::uint32_t, ResultCode> next_packet_size() = 0;
    virtual std::expected<CapturePacket, ResultCode> get_buffer() = 0;
    virtual std::expected<void, ResultCode> release_buffer(std::uint32_t frames) = 0;
};

class ExclusiveClient {
public:
    virtual ~ExclusiveClient() = default;
    // True when accepted exactly in exclusive mode.
    virtual bool is_format_supported(const WaveFormat& format) = 0;
    // The default period in 100-nanosecond units.
    virtual std::expected<std::int64_t, ResultCode> device_period() = 0;
    virtual std::expected<void, ResultCode> initialize(std::int64_t buffer_duration,
                                                       std::int64_t period,
                                                       const WaveFormat& format) = 0;
    virtual std::expected<std::uint32_t, ResultCode> buffer_size() = 0;
    virtual std::expected<std::unique_ptr<ExclusiveCapture>, ResultCode> capture_service() = 0;
    virtual std::expected<void, ResultCode> start() = 0;
    virtual std::expected<void, ResultCode> stop() = 0;
};

class ExclusiveBackend {
public:
    virtual ~ExclusiveBackend() = default;
    // A fresh client on the device; a null client with success counts as failure code 0.
    virtual std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> activate(
        const std::string& endpoint_id) = 0;
    // The system's message for a code, as it gives it (white space and all).
    virtual std::string system_message(ResultCode code) = 0;
};

}  // namespace sondrel
