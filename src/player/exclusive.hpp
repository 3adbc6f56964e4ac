#pragma once
// Exclusive-mode capture: the input device taken for ourselves, bypassing the system mixer, so the
// samples arrive as the converter made them. Format probing, rate choice, initialisation with its
// buffer-alignment retry, the capture loop and the texts made from result codes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "player/exclusive_backend.hpp"
#include "player/input_thread.hpp"
#include "player/recorder_shared.hpp"

namespace sondrel {

struct ExclusiveFormat {
    std::uint16_t channels = 2;
    std::uint16_t container_bits = 16;
    std::uint16_t valid_bits = 16;

    bool operator==(const ExclusiveFormat&) const = default;
};

inline constexpr std::int64_t kExclusiveBufferDuration = 1'000'000;  // 100 ns units: 100 ms

inline constexpr const char* kExclusiveAdvice =
    "Sondrel has this input to itself (its ALSA hw device, opened directly), so the system's mixer "
    "and its effects are left out and the samples arrive as the converter made them. Other "
    "programs can't use it until you leave this screen. Keep its capture level at 100 in "
    "alsamixer, as some devices apply it.";

// The format candidates of a depth in trial order (container, valid): 16: 16/16, 32/24, 24/24,
// 32/32; 24: 32/24, 24/24, 32/32, 16/16.
std::vector<std::pair<std::uint16_t, std::uint16_t>> exclusive_candidates(std::uint16_t bits);

WaveFormat wave_format(const ExclusiveFormat& format, std::uint32_t rate);

// Stereo candidates first, then mono; the first the client accepts.
std::optional<ExclusiveFormat> probe_exclusive_format(ExclusiveClient& client, std::uint32_t rate,
                                                      std::uint16_t bits);
std::vector<std::uint32_t> exclusive_offered_rates(ExclusiveClient& client, std::uint16_t bits);
// The rates a device takes in exclusive mode (24-bit order); empty on any failure.
std::vector<std::uint32_t> exclusive_rates(ExclusiveBackend& backend,
                                           const std::string& endpoint_id);

// The device refused as in use or exclusive use not allowed; carries no text.
struct ExclusiveBusy {};
using ExclusiveFailure = std::variant<ExclusiveBusy, std::string>;

// `busy`, or "couldn't open {name} in exclusive mode: {message}".
ExclusiveFailure hresult_text(ExclusiveBackend& backend, const std::string& name, ResultCode code);

struct ExclusiveStream {
    std::unique_ptr<ExclusiveCapture> capture;
    std::unique_ptr<ExclusiveClient> client;
    std::uint16_t container_bits = 16;
    std::uint16_t valid_bits = 16;
    std::uint16_t channels = 2;
};

struct ExclusiveOpened {
    ExclusiveStream stream;
    InputInfo info;
};

std::expected<ExclusiveOpened, ExclusiveFailure> open_exclusive(ExclusiveBackend& backend,
                                                                const std::string& endpoint_id,
                                                                const std::string& name,
                                                                std::uint32_t rate,
                                                                std::uint16_t bits);

// Little-endian samples left-justified in their container, to floats: 16-bit v / 32768, 24-bit in
// the top three bytes of a 32-bit word / 2^31, 32-bit v / 2^31.
void convert_exclusive_samples(std::span<const std::uint8_t> bytes, std::uint16_t container_bits,
                               std::vector<float>& out);

// Polls the device every 5 ms until stopped or a call fails (stored as the recorder's error).
void exclusive_capture_loop(ExclusiveBackend& backend, ExclusiveCapture& capture,
                            std::uint16_t container_bits, std::uint16_t channels,
                            RecorderShared& shared, const StopReceiver& stop);

// Opens the device on a new "sondrel-input" thread, which then runs the capture loop.
std::expected<SpawnedInput, ExclusiveFailure> spawn_exclusive_input(
    std::shared_ptr<ExclusiveBackend> backend, const std::string& endpoint_id,
    const std::string& name, std::uint32_t rate, std::uint16_t bits,
    std::shared_ptr<RecorderShared> shared);

}  // namespace sondrel
