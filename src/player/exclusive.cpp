/*
 * Takes an input device for exclusive capture and feeds its samples to the recorder as floats. On
 * the input thread, open_exclusive probes which rates and formats the device accepts, settles on
 * one pair, initialises a fresh client and starts it. exclusive_capture_loop then polls the
 * capture service and passes converted packets to on_input_block until it is stopped or a call
 * fails. Result codes from opening go back to the caller through hresult_text, while those from
 * the loop are stored in the shared recorder state.
 */
#include "player/exclusive.hpp"

#include <fmt/format.h>

#include <chrono>

#include "player/record_rates.hpp"

namespace sondrel {
namespace {

std::string trim(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// Any depth other than 16 takes the 24-bit order, which leaves 16/16 to last so that resolution is
// given up only when nothing deeper is accepted.
std::vector<std::pair<std::uint16_t, std::uint16_t>> exclusive_candidates(std::uint16_t bits) {
    if (bits == 16) return {{16, 16}, {32, 24}, {24, 24}, {32, 32}};
    return {{32, 24}, {24, 24}, {32, 32}, {16, 16}};
}

WaveFormat wave_format(const ExclusiveFormat& format, std::uint32_t rate) {
    return WaveFormat{format.channels, format.container_bits, format.valid_bits, rate,
                      format.channels == 2 ? 3U : 4U};
}

std::optional<ExclusiveFormat> probe_exclusive_format(ExclusiveClient& client, std::uint32_t rate,
                                                      std::uint16_t bits) {
    // Channels are the outer loop, so shallow stereo beats deeper mono: asked for 24 bits, a
    // client that takes 16/16 stereo and 32/24 mono gets 16/16 stereo.
    for (std::uint16_t channels : {std::uint16_t{2}, std::uint16_t{1}}) {
        for (auto [container, valid] : exclusive_candidates(bits)) {
            ExclusiveFormat format{channels, container, valid};
            if (client.is_format_supported(wave_format(format, rate))) return format;
        }
    }
    return std::nullopt;
}

std::vector<std::uint32_t> exclusive_offered_rates(ExclusiveClient& client, std::uint16_t bits) {
    std::vector<std::uint32_t> rates;
    // One accepted layout is enough to offer a rate. Which one isn't kept, so open_exclusive
    // probes again for the rate it picks.
    for (std::uint32_t rate : RECORD_RATES) {
        if (probe_exclusive_format(client, rate, bits)) rates.push_back(rate);
    }
    return rates;
}

std::vector<std::uint32_t> exclusive_rates(ExclusiveBackend& backend,
                                           const std::string& endpoint_id) {
    auto client = backend.activate(endpoint_id);
    if (!client || !*client) return {};
    return exclusive_offered_rates(**client, 24);
}

ExclusiveFailure hresult_text(ExclusiveBackend& backend, const std::string& name, ResultCode code) {
    // Setting bit 2 turns 0x8889000A into 0x8889000E and leaves 0x8889000E as it is, so both codes
    // end as ExclusiveBusy.
    if (code == kDeviceInUse || (code | 0x4) == kExclusiveModeNotAllowed) return ExclusiveBusy{};
    std::string base;
    switch (code) {
        case kDeviceInvalidated:
            base = "the device was unplugged or changed";
            break;
        case kServiceNotRunning:
            base = "the system's audio service isn't running";
            break;
        case kUnsupportedFormat:
            base = "the device won't take that format now";
            break;
        default:
            base = trim(backend.system_message(code));
    }
    // With a blank system message only the code is shown: code 0, used for a null client, then
    // reads "error 0x00000000".
    std::string message = base.empty() ? fmt::format("error 0x{:08x}", code)
                                       : fmt::format("{} (0x{:08x})", base, code);
    return fmt::format("couldn't open {} in exclusive mode: {}", name, message);
}

std::expected<ExclusiveOpened, ExclusiveFailure> open_exclusive(ExclusiveBackend& backend,
                                                                const std::string& endpoint_id,
                                                                const std::string& name,
                                                                std::uint32_t rate,
                                                                std::uint16_t bits) {
    auto failed = [&](ResultCode code) {
        return std::unexpected(hresult_text(backend, name, code));
    };
    auto activate = [&]() -> std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> {
        auto client = backend.activate(endpoint_id);
        // Success with a null client becomes failure code 0, so a successful result can be
        // dereferenced below.
        if (client && !*client) return std::unexpected(ResultCode{0});
        return client;
    };

    auto probe_client = activate();
    if (!probe_client) return failed(probe_client.error());
    std::vector<std::uint32_t> offered = exclusive_offered_rates(**probe_client, bits);
    std::optional<std::uint32_t> chosen = choose_rate(offered, rate);
    if (!chosen) {
        return std::unexpected(
            fmt::format("{} can't record at any rate Sondrel uses (44.1 to 192 kHz)", name));
    }
    std::optional<ExclusiveFormat> format = probe_exclusive_format(**probe_client, *chosen, bits);
    if (!format)
        return std::unexpected(fmt::format("{} can't record at {}", name, rate_khz(*chosen)));
    // Frees the probing client before the loop activates another, so the two don't hold the device
    // at the same time.
    probe_client->reset();

    WaveFormat wave = wave_format(*format, *chosen);
    std::int64_t duration = kExclusiveBufferDuration;
    std::unique_ptr<ExclusiveClient> client;
    // At most two tries: the first asks for 100 ms, the second, made only after a
    // kBufferSizeNotAligned refusal, for the length of the aligned buffer. Any other failure ends
    // the open at once.
    for (int attempt = 0; attempt < 2 && !client; ++attempt) {
        auto fresh = activate();
        if (!fresh) return failed(fresh.error());
        auto period = (*fresh)->device_period();
        if (!period) return failed(period.error());
        auto initialised = (*fresh)->initialize(duration, *period, wave);
        if (initialised) {
            client = std::move(*fresh);
            break;
        }
        if (initialised.error() != kBufferSizeNotAligned) return failed(initialised.error());
        // The refused client is asked for the aligned frame count. 4416 frames at 44100 Hz make
        // about 1001360.5 units, rounded up to 1001361, as rounding down would ask for slightly
        // less than 4416 frames.
        auto frames = (*fresh)->buffer_size();
        if (!frames) return failed(frames.error());
        fresh->reset();
        // Ceiling of the aligned buffer's length in 100 ns units.
        duration = static_cast<std::int64_t>((std::uint64_t{*frames} * 10'000'000 + *chosen - 1) /
                                             *chosen);
        if (attempt == 1) return failed(kBufferSizeNotAligned);
    }
    auto capture = client->capture_service();
    if (!capture) return failed(capture.error());
    if (!*capture) return failed(0);
    if (auto started = client->start(); !started) return failed(started.error());

    // The reported depth is capped at 24: a 32/32 format is reported as 24, a 16/16 one as 16.
    InputInfo info{name,
                   std::string(kExclusiveAdvice),
                   std::nullopt,
                   *chosen,
                   format->channels,
                   std::min<std::uint16_t>(format->valid_bits, 24)};
    return ExclusiveOpened{
        ExclusiveStream{std::move(*capture), std::move(client), format->container_bits,
                        format->valid_bits, format->channels},
        std::move(info)};
}

void convert_exclusive_samples(std::span<const std::uint8_t> bytes, std::uint16_t container_bits,
                               std::vector<float>& out) {
    out.clear();
    const std::size_t size = container_bits == 16 ? 2 : container_bits == 24 ? 3 : 4;
    // Bytes beyond the last whole sample are dropped: 10 bytes of 24-bit samples give 3 values.
    const std::size_t count = bytes.size() / size;
    out.resize(count);
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < count; ++i, p += size) {
        if (size == 2) {
            auto v = static_cast<std::int16_t>(p[0] | p[1] << 8);
            out[i] = static_cast<float>(v) / 32768.0F;
        } else {
            // Three-byte samples are shifted to the top of the word, so their sign bit lands in
            // bit 31 and one divisor serves both sizes: bytes 00 00 40 become 0x40000000, which is
            // 0.5.
            std::uint32_t word = size == 3
                                     ? (std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 |
                                        std::uint32_t{p[2]} << 24)
                                     : (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
            out[i] = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(word)) /
                                        2147483648.0);
        }
    }
}

void exclusive_capture_loop(ExclusiveBackend& backend, ExclusiveCapture& capture,
                            std::uint16_t container_bits, std::uint16_t channels,
                            RecorderShared& shared, const StopReceiver& stop) {
    const std::size_t frame_bytes = std::size_t{container_bits} * channels / 8;
    std::vector<float> buffer;
    bool first_packet = true;
    auto device_stopped = [&](ResultCode code) {
        set_recorder_error(shared, fmt::format("the input device stopped: {}",
                                               trim(backend.system_message(code))));
    };
    // The inner loop takes every waiting packet before the next wait, since several may arrive in
    // 5 ms. Stop is checked only between those drains.
    while (!stop.wait_for(std::chrono::milliseconds(5))) {
        for (;;) {
            auto size = capture.next_packet_size();
            if (!size) return device_stopped(size.error());
            if (*size == 0) break;
            auto packet = capture.get_buffer();
            if (!packet) return device_stopped(packet.error());
            if (packet->data == nullptr || (packet->flags & kPacketSilent)) {
                // Silent packets still deliver their frames, as zeros, so the recording keeps its
                // length.
                buffer.assign(std::size_t{packet->frames} * channels, 0.0F);
            } else {
                convert_exclusive_samples(
                    std::span(packet->data, std::size_t{packet->frames} * frame_bytes),
                    container_bits, buffer);
            }
            // A discontinuity on the first packet has no earlier captured audio to break, so it
            // isn't counted as a dropout.
            if (!first_packet && (packet->flags & kPacketDiscontinuity)) {
                shared.dropouts.fetch_add(1, std::memory_order_relaxed);
            }
            // The samples are already in buffer, so the packet goes back before on_input_block
            // does its work. If the release fails, this block is not delivered.
            if (auto released = capture.release_buffer(packet->frames); !released) {
                return device_stopped(released.error());
            }
            on_input_block(shared, buffer, channels, channels);
            first_packet = false;
        }
    }
}

std::expected<SpawnedInput, ExclusiveFailure> spawn_exclusive_input(
    std::shared_ptr<ExclusiveBackend> backend, const std::string& endpoint_id,
    const std::string& name, std::uint32_t rate, std::uint16_t bits,
    std::shared_ptr<RecorderShared> shared) {
    // The opener captures by value, as it runs on another thread and must not refer to this call's
    // arguments.
    return spawn_input_thread<ExclusiveFailure>(
        [=]() -> std::expected<StartedInput, ExclusiveFailure> {
            auto opened = open_exclusive(*backend, endpoint_id, name, rate, bits);
            if (!opened) return std::unexpected(opened.error());
            // The loop closure owns the stream, so client and capture outlive the loop, and the
            // client is stopped once it returns, whether by a stop or by a failed call.
            return StartedInput{
                std::move(opened->info), [backend, shared, stream = std::move(opened->stream)](
                                             const StopReceiver& stop) mutable {
                    exclusive_capture_loop(*backend, *stream.capture, stream.container_bits,
                                           stream.channels, *shared, stop);
                    (void)stream.client->stop();
                }};
        });
}

}  // namespace sondrel
