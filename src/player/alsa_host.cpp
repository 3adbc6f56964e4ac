/*
 * Lists ALSA's PCM devices, reports what they can do and runs shared streams on them. The host
 * builds devices from ALSA's name hints; a device keeps only its name, description and directions,
 * and opens the PCM anew for each query or stream. A built stream takes over the opened and
 * configured PCM and, once played, has a thread that passes captured blocks to the input callback
 * or writes blocks filled by the output callback. The callbacks therefore run on that thread, and
 * so do error reports.
 */
#include "player/alsa_host.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "player/alsa_pcm.hpp"

namespace sondrel {
namespace alsa {

// Gives either a handle and 0, or an empty handle and ALSA's negative code, so callers test the
// handle and then read the code.
std::pair<Pcm, int> open(const std::string& name, snd_pcm_stream_t stream, int mode) {
    silence_alsa_messages();
    snd_pcm_t* pcm = nullptr;
    int code = snd_pcm_open(&pcm, name.c_str(), stream, mode);
    if (code < 0) return {Pcm(), code};
    return {Pcm(pcm), 0};
}

HwParams any_params(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0) return {};
    // Owned from here on, so the early return below frees the set as well.
    HwParams owned(params);
    if (snd_pcm_hw_params_any(pcm, params) < 0) return {};
    return owned;
}

// I24 is 24 bits in a four-byte word, in step with sample_bytes. configs and configure dereference
// the result without a test, so a format added to kFormats needs its own case here.
std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::I16:
            return SND_PCM_FORMAT_S16_LE;
        case SampleFormat::I24:
            return SND_PCM_FORMAT_S24_LE;
        case SampleFormat::I32:
            return SND_PCM_FORMAT_S32_LE;
        case SampleFormat::F32:
            return SND_PCM_FORMAT_FLOAT_LE;
        case SampleFormat::F64:
            return SND_PCM_FORMAT_FLOAT64_LE;
        case SampleFormat::U8:
            return SND_PCM_FORMAT_U8;
    }
    return std::nullopt;
}

std::string error_text(int code) {
    return snd_strerror(code);
}

}  // namespace alsa

namespace {

void ignore_message(const char*, int, const char*, int, const char*, ...) {}

// The order matters: configs lists formats in this order and default_config takes the first stereo
// entry, so I16 is the default wherever the device offers it in stereo.
constexpr SampleFormat kFormats[] = {SampleFormat::I16, SampleFormat::I24, SampleFormat::I32,
                                     SampleFormat::F32, SampleFormat::F64, SampleFormat::U8};
// configs adds an entry for each channel count and format, so this cap holds a device with a very
// wide channel range to 32 * 6 = 192 entries.
constexpr unsigned kMaxChannels = 32;

StreamErrorKind kind_of(int code) {
    switch (-code) {
        case EPIPE:
            return StreamErrorKind::Xrun;
        case ENODEV:
        case ENOENT:
            return StreamErrorKind::DeviceNotAvailable;
        case EBUSY:
            return StreamErrorKind::DeviceBusy;
        case EINVAL:
            return StreamErrorKind::InvalidArgument;
        case EPERM:
        case EACCES:
            return StreamErrorKind::PermissionDenied;
        default:
            return StreamErrorKind::Backend;
    }
}

// Bytes one sample takes in memory; I24, I32 and F32 share the final 4.
std::size_t sample_bytes(SampleFormat format) {
    return format == SampleFormat::I16   ? 2
           : format == SampleFormat::F64 ? 8
           : format == SampleFormat::U8  ? 1
                                         : 4;
}

// Hardware parameters for a stream: interleaved, the format, channels and exact rate, about 100 ms
// of buffer in 10 ms periods (the layer's default buffer size).
int configure(snd_pcm_t* pcm, SampleFormat format, unsigned channels, unsigned rate,
              snd_pcm_uframes_t& period) {
    alsa::HwParams params = alsa::any_params(pcm);
    if (!params) return -ENOMEM;
    auto alsa_format = alsa::alsa_format(format);
    int code = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
    if (code >= 0) code = snd_pcm_hw_params_set_format(pcm, params.get(), *alsa_format);
    if (code >= 0) code = snd_pcm_hw_params_set_channels(pcm, params.get(), channels);
    // Only the exact rate is accepted, so a rate the device can't do fails here and no stream is
    // built.
    if (code >= 0) code = snd_pcm_hw_params_set_rate(pcm, params.get(), rate, 0);
    // Wishes that ALSA may round to what the device can do. At 48,000 Hz they come to 4,800 frames
    // of buffer and 480 per period.
    unsigned buffer_us = 100000;
    unsigned period_us = 10000;
    if (code >= 0)
        (void)snd_pcm_hw_params_set_buffer_time_near(pcm, params.get(), &buffer_us, nullptr);
    if (code >= 0)
        (void)snd_pcm_hw_params_set_period_time_near(pcm, params.get(), &period_us, nullptr);
    if (code >= 0) code = snd_pcm_hw_params(pcm, params.get());
    if (code >= 0) code = snd_pcm_hw_params_get_period_size(params.get(), &period, nullptr);
    // The stream sizes its blocks by the period, so it must not be zero; this falls back to 10 ms,
    // 480 frames at 48,000 Hz.
    if (code >= 0 && period == 0) period = rate / 100;
    return code;
}

// A shared stream: a thread of ours moves whole periods between the PCM and the callback.
class AlsaStream : public AudioStream {
public:
    AlsaStream(alsa::Pcm pcm, bool capture, SampleFormat format, unsigned channels,
               snd_pcm_uframes_t period, InputCallback input, OutputCallback output,
               ErrorCallback error)
        : m_pcm(std::move(pcm)),
          m_capture(capture),
          m_format(format),
          m_channels(channels),
          m_period(period),
          m_input(std::move(input)),
          m_output(std::move(output)),
          m_error(std::move(error)) {}

    // The thread uses the PCM and the callbacks, so it has to be joined before any member is
    // destroyed.
    ~AlsaStream() override { halt(); }

    std::expected<void, std::string> play() override {
        // Playing twice is harmless. A thread that ended by itself after an error is still
        // joinable, so pause must come before play can start a new one.
        if (m_thread.joinable()) return {};
        int code = snd_pcm_prepare(m_pcm.get());
        if (code < 0) return std::unexpected(alsa::error_text(code));
        // Set before the thread exists, because run tests it first and would otherwise leave at
        // once.
        m_running = true;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            // std::thread throws when the system can't give another thread; the flag is put back
            // so the stream counts as paused.
            m_running = false;
            return std::unexpected(error.code().message());
        }
        return {};
    }

    std::expected<void, std::string> pause() override {
        halt();
        return {};
    }

private:
    // The order matters: clear the flag, wait for run to leave, and only then drop the PCM, so
    // that no read or write is under way on it. As it joins the stream's thread, pause and the
    // destructor must not be called from a callback.
    void halt() {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
        (void)snd_pcm_drop(m_pcm.get());
    }

    void report(int code) {
        if (m_error) m_error(StreamError{kind_of(code), alsa::error_text(code)});
    }

    void run() {
        // Capture reads into `bytes` in the device's format, while playback is filled as floats in
        // `block`. A 480-frame period of stereo I16 needs 480 * 2 * 2 = 1,920 bytes.
        std::vector<std::uint8_t> bytes(m_period * m_channels * sample_bytes(m_format));
        std::vector<float> block(m_period * m_channels);
        // Capture has to be started by hand, or no frames would ever arrive; playback gets going
        // through the writes below.
        if (m_capture) (void)snd_pcm_start(m_pcm.get());
        while (m_running) {
            // Waits at most 50 ms, so that a cleared m_running is noticed even when the device
            // stays silent.
            int ready = snd_pcm_wait(m_pcm.get(), 50);
            if (ready == 0) continue;
            // An xrun or a suspend goes on to the read or write below, which meets the same
            // condition; it is then reported and recovered there, once. Other errors are reported
            // here and end the thread.
            if (ready < 0 && ready != -EPIPE && ready != -ESTRPIPE) {
                report(ready);
                if (!recover(ready)) return;
                continue;
            }
            snd_pcm_sframes_t done = 0;
            if (m_capture) {
                done = snd_pcm_readi(m_pcm.get(), bytes.data(), m_period);
                // A read may return less than a period, so only the frames that arrived are passed
                // on, counted as single samples: 480 stereo frames make 960.
                if (done > 0) deliver(bytes.data(), static_cast<std::size_t>(done) * m_channels);
            } else {
                // The callback has to fill the whole block, since a full period is written
                // whatever it leaves there.
                m_output(block);
                done = snd_pcm_writei(m_pcm.get(), block.data(), m_period);
            }
            if (done < 0) {
                report(static_cast<int>(done));
                if (!recover(static_cast<int>(done))) return;
            }
        }
    }

    // Underruns and overruns restart the stream; anything else ends it.
    bool recover(int code) {
        // False makes run return, which ends the thread but leaves the stream object and its PCM
        // in place.
        if (code != -EPIPE && code != -ESTRPIPE) return false;
        if (snd_pcm_prepare(m_pcm.get()) < 0) return false;
        // Preparing only makes the PCM ready again. Capture needs this start too, while playback
        // resumes with the next write.
        if (m_capture) (void)snd_pcm_start(m_pcm.get());
        return true;
    }

    void deliver(const std::uint8_t* data, std::size_t samples) {
        switch (m_format) {
            case SampleFormat::I16:
                m_input(std::span(reinterpret_cast<const std::int16_t*>(data), samples));
                break;
            case SampleFormat::I32:
                m_input(std::span(reinterpret_cast<const std::int32_t*>(data), samples));
                break;
            default:
                m_input(std::span(reinterpret_cast<const float*>(data), samples));
        }
    }

    alsa::Pcm m_pcm;
    bool m_capture;
    SampleFormat m_format;
    unsigned m_channels;
    snd_pcm_uframes_t m_period;
    InputCallback m_input;
    OutputCallback m_output;
    ErrorCallback m_error;
    // Atomic because play and halt write it on the caller's thread while run reads it on the
    // stream's.
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

class AlsaDevice : public AudioDevice {
public:
    AlsaDevice(std::string pcm, std::string description, bool input, bool output)
        : m_pcm(std::move(pcm)),
          m_description(std::move(description)),
          m_input(input),
          m_output(output) {}

    // The readable description serves as the name; the ALSA name that opens the device is the id.
    std::expected<std::string, std::string> name() const override { return m_description; }
    std::optional<std::string> id() const override { return m_pcm; }
    std::optional<std::string> exclusive_id() const override {
        // Only a name that begins with "hw:" reaches the hardware without conversion. "plughw:0"
        // doesn't match, so it has no exclusive id.
        if (m_pcm.starts_with("hw:")) return m_pcm;
        return std::nullopt;
    }
    bool is_input() const override { return m_input; }
    bool is_output() const override { return m_output; }

    std::expected<std::vector<ConfigRange>, std::string> input_configs() const override {
        return configs(SND_PCM_STREAM_CAPTURE);
    }
    std::expected<std::vector<ConfigRange>, std::string> output_configs() const override {
        return configs(SND_PCM_STREAM_PLAYBACK);
    }
    std::expected<SupportedConfig, std::string> default_input_config() const override {
        return default_config(SND_PCM_STREAM_CAPTURE);
    }
    std::expected<SupportedConfig, std::string> default_output_config() const override {
        return default_config(SND_PCM_STREAM_PLAYBACK);
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        std::uint16_t channels, std::uint32_t rate, SampleFormat format, InputCallback data,
        ErrorCallback error) override {
        return build(SND_PCM_STREAM_CAPTURE, channels, rate, format, std::move(data), {},
                     std::move(error));
    }
    std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        std::uint16_t channels, std::uint32_t rate, OutputCallback data,
        ErrorCallback error) override {
        // Output is fixed to F32 because run fills and writes blocks of floats.
        return build(SND_PCM_STREAM_PLAYBACK, channels, rate, SampleFormat::F32, {},
                     std::move(data), std::move(error));
    }

private:
    // Opens the device just to ask, and closes it on return. In non-blocking mode a device in use
    // gives an error instead of a wait.
    std::expected<std::vector<ConfigRange>, std::string> configs(snd_pcm_stream_t direction) const {
        auto [pcm, code] = alsa::open(m_pcm, direction, SND_PCM_NONBLOCK);
        if (!pcm) return std::unexpected(alsa::error_text(code));
        alsa::HwParams params = alsa::any_params(pcm.get());
        if (!params) return std::unexpected(std::string("can't read the device's formats"));
        unsigned min_channels = 0;
        unsigned max_channels = 0;
        unsigned min_rate = 0;
        unsigned max_rate = 0;
        snd_pcm_uframes_t min_buffer = 0;
        snd_pcm_uframes_t max_buffer = 0;
        // These limits cover the device as a whole and are not narrowed per format, so each entry
        // below carries the same rates and buffer sizes.
        snd_pcm_hw_params_get_channels_min(params.get(), &min_channels);
        snd_pcm_hw_params_get_channels_max(params.get(), &max_channels);
        snd_pcm_hw_params_get_rate_min(params.get(), &min_rate, nullptr);
        snd_pcm_hw_params_get_rate_max(params.get(), &max_rate, nullptr);
        // Stays empty unless both limits can be read.
        std::optional<BufferSizeRange> buffer;
        if (snd_pcm_hw_params_get_buffer_size_min(params.get(), &min_buffer) >= 0 &&
            snd_pcm_hw_params_get_buffer_size_max(params.get(), &max_buffer) >= 0) {
            // ALSA's frame counts may be wider than 32 bits, so they are capped before the cast
            // instead of wrapping to a small number.
            buffer = BufferSizeRange{
                static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(min_buffer, UINT32_MAX)),
                static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(max_buffer, UINT32_MAX))};
        }
        std::vector<ConfigRange> out;
        for (SampleFormat format : kFormats) {
            // Testing a format leaves the parameter set unchanged, so one set serves the whole
            // loop.
            if (snd_pcm_hw_params_test_format(pcm.get(), params.get(), *alsa::alsa_format(format)) <
                0) {
                continue;
            }
            for (unsigned channels = std::max(min_channels, 1U);
                 channels <= std::min(max_channels, kMaxChannels); ++channels) {
                out.push_back(ConfigRange{static_cast<std::uint16_t>(channels), min_rate, max_rate,
                                          buffer, format});
            }
        }
        return out;
    }

    std::expected<SupportedConfig, std::string> default_config(snd_pcm_stream_t direction) const {
        auto ranges = configs(direction);
        if (!ranges) return std::unexpected(ranges.error());
        // Also guards front() below, which needs at least one entry.
        if (ranges->empty()) return std::unexpected(std::string("the device offers no format"));
        // The first entry is the fallback for a device without a stereo one. The pointer goes into
        // `ranges`, which outlives its use here.
        const ConfigRange* best = &ranges->front();
        for (const ConfigRange& range : *ranges) {
            if (range.channels == 2) {
                best = &range;
                break;
            }
        }
        // 48,000 Hz if the range includes it, otherwise the highest rate: 44,100 to 96,000 gives
        // 48,000, while 8,000 to 44,100 gives 44,100.
        std::uint32_t rate =
            best->min_rate <= 48000 && 48000 <= best->max_rate ? 48000 : best->max_rate;
        return with_rate(*best, rate);
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> build(
        snd_pcm_stream_t direction, std::uint16_t channels, std::uint32_t rate, SampleFormat format,
        InputCallback input, OutputCallback output, ErrorCallback error) {
        // Opened in blocking mode, unlike the queries, so that reads and writes on the stream's
        // thread wait for the device to take or give a whole period.
        auto [pcm, code] = alsa::open(m_pcm, direction, 0);
        if (!pcm) return std::unexpected(alsa::error_text(code));
        snd_pcm_uframes_t period = 0;
        code = configure(pcm.get(), format, channels, rate, period);
        if (code < 0) return std::unexpected(alsa::error_text(code));
        // Ownership of the PCM moves to the stream only once it is configured; the failure returns
        // above still hold it here and close it.
        return std::make_unique<AlsaStream>(std::move(pcm), direction == SND_PCM_STREAM_CAPTURE,
                                            format, channels, period, std::move(input),
                                            std::move(output), std::move(error));
    }

    std::string m_pcm;
    std::string m_description;
    bool m_input;
    bool m_output;
};

// ALSA hands over a string allocated with malloc, which the caller must free. A missing hint gives
// null and becomes an empty text.
std::string hint(void* entry, const char* key) {
    char* value = snd_device_name_get_hint(entry, key);
    if (!value) return {};
    std::string text(value);
    std::free(value);
    return text;
}

class AlsaHost : public AudioHost {
public:
    std::string name() const override { return "alsa"; }

    std::expected<std::vector<DevicePtr>, std::string> devices() override {
        silence_alsa_messages();
        void** hints = nullptr;
        // Card -1 asks for the devices of all cards along with those that belong to none; the list
        // ends with a null entry.
        int code = snd_device_name_hint(-1, "pcm", &hints);
        if (code < 0) return std::unexpected(alsa::error_text(code));
        std::vector<DevicePtr> out;
        for (void** entry = hints; *entry; ++entry) {
            std::string pcm = hint(*entry, "NAME");
            if (pcm.empty()) continue;
            std::string description = hint(*entry, "DESC");
            // A description may span several lines, which are joined with spaces to make a
            // one-line name.
            for (char& c : description) {
                if (c == '\n') c = ' ';
            }
            if (description.empty()) description = pcm;
            // ALSA leaves this hint out when a device works both ways, and the empty text then
            // passes both tests below. "Input" makes it input only and "Output" output only.
            std::string io = hint(*entry, "IOID");
            out.push_back(
                std::make_shared<AlsaDevice>(pcm, description, io != "Output", io != "Input"));
        }
        // The list can go now because hint copied each text out of it.
        snd_device_name_free_hint(hints);
        return out;
    }

    DevicePtr default_input() override { return default_device(SND_PCM_STREAM_CAPTURE); }
    DevicePtr default_output() override { return default_device(SND_PCM_STREAM_PLAYBACK); }

private:
    // "default" when it opens for that direction, described as the hints describe it.
    DevicePtr default_device(snd_pcm_stream_t direction) {
        auto [pcm, code] = alsa::open("default", direction, SND_PCM_NONBLOCK);
        if (!pcm) return nullptr;
        // The open was only a trial, so the PCM is closed before the devices are listed and isn't
        // held while the caller goes on to use it.
        pcm.reset();
        auto all = devices();
        if (all) {
            for (const DevicePtr& device : *all) {
                if (device->id() == "default") return device;
            }
        }
        // Reached when listing fails or the hints don't name "default", although it has just
        // opened.
        return std::make_shared<AlsaDevice>("default", "Default", true, true);
    }
};

}  // namespace

// The handler applies to the whole ALSA library, so it is set once per process. open, devices and
// make_alsa_host each call this first, so whichever runs first installs it.
void silence_alsa_messages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignore_message); });
}

std::shared_ptr<AudioHost> make_alsa_host() {
    silence_alsa_messages();
    return std::make_shared<AlsaHost>();
}

}  // namespace sondrel
