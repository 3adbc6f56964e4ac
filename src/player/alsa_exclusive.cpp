// Exclusive capture on ALSA: a "hw:" device opened directly, with no plug conversion, so the
// converter's samples arrive untouched. ALSA's errors become the result codes the exclusive logic
// knows: busy, gone, format refused, or the system error number.
#include <cerrno>
#include <vector>

#include "player/alsa_host.hpp"
#include "player/alsa_pcm.hpp"
#include "player/open_input.hpp"

namespace sondrel {
namespace {

// The high half marks a code that carries an errno in its low 16 bits; system_message relies on
// that to get the number back.
constexpr ResultCode kSystemErrorBase = 0x80070000;

// Takes ALSA's negative codes, so the sign is flipped before matching. An errno without a case of
// its own is packed into the low half: -EINVAL (22) becomes 0x80070016.
ResultCode result_code(int alsa_code) {
    switch (-alsa_code) {
        case EBUSY:
        case EAGAIN:
            return kDeviceInUse;
        case ENODEV:
        case ENOENT:
        case ENXIO:
            return kDeviceInvalidated;
        default:
            return kSystemErrorBase | static_cast<ResultCode>(-alsa_code & 0xFFFF);
    }
}

// 24 bits means three packed bytes per sample here, not 24 bits inside a four-byte word, so the
// frame size from block_align matches what ALSA delivers.
std::optional<snd_pcm_format_t> container_format(std::uint16_t container_bits) {
    switch (container_bits) {
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 24:
            return SND_PCM_FORMAT_S24_3LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return std::nullopt;
    }
}

// Borrows the PCM handle from the AlsaClient that made it and doesn't close it, so it must not be
// used after that client is gone.
class AlsaCapture : public ExclusiveCapture {
public:
    AlsaCapture(snd_pcm_t* pcm, std::size_t frame_bytes) : m_pcm(pcm), m_frame_bytes(frame_bytes) {}

    std::expected<std::uint32_t, ResultCode> next_packet_size() override {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
        if (avail == -EPIPE) {
            // An overrun: restart, and mark the next packet as following a gap.
            if (int code = snd_pcm_prepare(m_pcm); code < 0)
                return std::unexpected(result_code(code));
            (void)snd_pcm_start(m_pcm);
            // Remembered until the next get_buffer, which reports it with its packet; the
            // restarted device has nothing to read yet, hence the 0.
            m_discontinuity = true;
            return 0;
        }
        if (avail < 0) return std::unexpected(result_code(static_cast<int>(avail)));
        return static_cast<std::uint32_t>(avail);
    }

    std::expected<CapturePacket, ResultCode> get_buffer() override {
        // The count is taken afresh, so the packet may hold more frames than next_packet_size
        // announced a moment earlier.
        snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
        if (avail < 0) return std::unexpected(result_code(static_cast<int>(avail)));
        m_bytes.resize(static_cast<std::size_t>(avail) * m_frame_bytes);
        snd_pcm_sframes_t done =
            snd_pcm_readi(m_pcm, m_bytes.data(), static_cast<snd_pcm_uframes_t>(avail));
        // The device is open in non-blocking mode, where having nothing to read is an error code;
        // it becomes an empty packet.
        if (done == -EAGAIN) done = 0;
        if (done < 0) return std::unexpected(result_code(static_cast<int>(done)));
        std::uint32_t flags = m_discontinuity ? kPacketDiscontinuity : 0;
        m_discontinuity = false;
        return CapturePacket{m_bytes.data(), static_cast<std::uint32_t>(done), flags};
    }

    // Nothing to give back, since snd_pcm_readi already copied the frames into m_bytes. The
    // packet's pointer stays good until the next get_buffer, which may resize that vector.
    std::expected<void, ResultCode> release_buffer(std::uint32_t) override { return {}; }

private:
    snd_pcm_t* m_pcm;
    std::size_t m_frame_bytes;
    std::vector<std::uint8_t> m_bytes;
    bool m_discontinuity = false;
};

// Owns the PCM. Call initialize before capture_service, because the capture object takes its frame
// size from m_frame_bytes when it is made.
class AlsaClient : public ExclusiveClient {
public:
    explicit AlsaClient(alsa::Pcm pcm) : m_pcm(std::move(pcm)) {}

    bool is_format_supported(const WaveFormat& format) override {
        return apply(format, nullptr, nullptr, false) == 0;
    }

    // In units of 100 ns, so this is 10 ms; initialize divides by ten and asks ALSA for 10,000
    // microseconds.
    std::expected<std::int64_t, ResultCode> device_period() override { return 100'000; }

    std::expected<void, ResultCode> initialize(std::int64_t buffer_duration, std::int64_t period,
                                               const WaveFormat& format) override {
        unsigned buffer_us = static_cast<unsigned>(buffer_duration / 10);
        unsigned period_us = static_cast<unsigned>(period / 10);
        int code = apply(format, &buffer_us, &period_us, true);
        // apply also gives -EINVAL for a container size that has no ALSA format, so that case is
        // reported as a refused format too.
        if (code == -EINVAL) return std::unexpected(kUnsupportedFormat);
        if (code < 0) return std::unexpected(result_code(code));
        m_frame_bytes = format.block_align();
        return {};
    }

    // In frames, read from the installed configuration, so it needs a successful initialize first.
    std::expected<std::uint32_t, ResultCode> buffer_size() override {
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_uframes_t period = 0;
        if (int code = snd_pcm_get_params(m_pcm.get(), &buffer, &period); code < 0) {
            return std::unexpected(result_code(code));
        }
        return static_cast<std::uint32_t>(buffer);
    }

    std::expected<std::unique_ptr<ExclusiveCapture>, ResultCode> capture_service() override {
        return std::make_unique<AlsaCapture>(m_pcm.get(), m_frame_bytes);
    }

    std::expected<void, ResultCode> start() override {
        // stop leaves the PCM in a state that snd_pcm_start refuses; preparing it each time lets a
        // stopped client start again.
        if (int code = snd_pcm_prepare(m_pcm.get()); code < 0)
            return std::unexpected(result_code(code));
        if (int code = snd_pcm_start(m_pcm.get()); code < 0)
            return std::unexpected(result_code(code));
        return {};
    }

    std::expected<void, ResultCode> stop() override {
        // Drop ends the capture at once and discards frames not yet read.
        if (int code = snd_pcm_drop(m_pcm.get()); code < 0)
            return std::unexpected(result_code(code));
        return {};
    }

private:
    // Tests (or with `install`, sets) the exact format; the rate is never resampled.
    int apply(const WaveFormat& format, unsigned* buffer_us, unsigned* period_us, bool install) {
        // The parameter set begins with all the device can do and each call below narrows it. The
        // first failure skips the remaining steps, and its code is the result.
        alsa::HwParams params = alsa::any_params(m_pcm.get());
        auto sample = container_format(format.container_bits);
        if (!params || !sample) return -EINVAL;
        snd_pcm_t* pcm = m_pcm.get();
        int code = snd_pcm_hw_params_set_rate_resample(pcm, params.get(), 0);
        if (code >= 0)
            code = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
        if (code >= 0) code = snd_pcm_hw_params_set_format(pcm, params.get(), *sample);
        if (code >= 0) code = snd_pcm_hw_params_set_channels(pcm, params.get(), format.channels);
        // The last argument asks for exactly this rate, with no nearby rate accepted.
        if (code >= 0) code = snd_pcm_hw_params_set_rate(pcm, params.get(), format.rate, 0);
        // Buffer and period times are wishes: ALSA picks the nearest it can do, and a failure here
        // doesn't make the format count as refused.
        if (code >= 0 && buffer_us) {
            (void)snd_pcm_hw_params_set_buffer_time_near(pcm, params.get(), buffer_us, nullptr);
        }
        if (code >= 0 && period_us) {
            (void)snd_pcm_hw_params_set_period_time_near(pcm, params.get(), period_us, nullptr);
        }
        // Without `install` the narrowed set is simply dropped and the device keeps its
        // configuration.
        if (code >= 0 && install) code = snd_pcm_hw_params(pcm, params.get());
        return code;
    }

    alsa::Pcm m_pcm;
    std::size_t m_frame_bytes = 4;
};

class AlsaExclusiveBackend : public ExclusiveBackend {
public:
    std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> activate(
        const std::string& endpoint_id) override {
        // Non-blocking, so a device held by another program fails here instead of making the
        // caller wait for it.
        auto [pcm, code] = alsa::open(endpoint_id, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (!pcm) return std::unexpected(result_code(code));
        return std::make_unique<AlsaClient>(std::move(pcm));
    }

    std::string system_message(ResultCode code) override {
        // Undoes result_code: 0x80070016 gives 22, looked up as -22. Codes with another high half
        // have no errno inside and get an empty text.
        if ((code & 0xFFFF0000) == kSystemErrorBase) {
            return alsa::error_text(-static_cast<int>(code & 0xFFFF));
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<ExclusiveBackend> make_alsa_exclusive_backend() {
    return std::make_shared<AlsaExclusiveBackend>();
}

// Built on the first call, once even if several threads arrive together, and the returned
// reference stays valid until the program's static objects are destroyed.
const AudioSystem& system_audio() {
    static const AudioSystem audio{make_alsa_host(), make_alsa_exclusive_backend()};
    return audio;
}

}  // namespace sondrel
