/*
 * Stands in for audio hardware: input streams generate samples from the device's model on a thread
 * of their own, while output streams have no thread and play only when pump_output asks for a
 * block. Building a stream adds it to m_built for good and to m_live until its destructor takes it
 * out. Streams share ownership of their device, while the device keeps only plain pointers back,
 * so m_live is used under m_lock.
 */
#include "player/fake_host.hpp"

#include <algorithm>
#include <cmath>

namespace sondrel {

class FakeInputStream : public AudioStream {
public:
    FakeInputStream(std::shared_ptr<FakeDevice> device, std::uint16_t channels, std::uint32_t rate,
                    SampleFormat format, InputCallback data)
        : m_device(std::move(device)),
          m_channels(channels),
          m_rate(rate),
          m_format(format),
          m_data(std::move(data)) {}

    ~FakeInputStream() override {
        // The thread is joined first, as it uses the members about to go, and before the lock is
        // taken, so a data callback waiting on the device's lock can still finish.
        stop_thread();
        std::lock_guard guard(m_device->m_lock);
        std::erase_if(m_device->m_live,
                      [&](const FakeDevice::Live& live) { return live.stream == this; });
    }

    std::expected<void, std::string> play() override {
        if (m_device->m_model.start_error) return std::unexpected(*m_device->m_model.start_error);
        // A second play on a running stream does nothing. m_running is set before the thread
        // starts, otherwise run could see false and return at once.
        if (m_thread.joinable()) return {};
        m_running = true;
        m_thread = std::thread([this] { run(); });
        return {};
    }
    // Waits for the block in hand, so it can't be called from the data callback, which runs on the
    // joined thread. m_frame is kept, so a later play carries on with the signal's next frame.
    std::expected<void, std::string> pause() override {
        stop_thread();
        return {};
    }

private:
    void stop_thread() {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
    }

    void run() {
        const FakeDeviceModel& model = m_device->m_model;
        std::vector<std::int16_t> i16;
        std::vector<std::int32_t> i32;
        std::vector<float> f32;
        auto next = std::chrono::steady_clock::now();
        while (m_running && model.gate && !model.gate->load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Taken again after the gate opens, so paced blocks don't rush to make up for the time
        // spent waiting.
        next = std::chrono::steady_clock::now();
        while (m_running) {
            std::uint64_t frames = model.block_frames;
            // With 1000 total frames and blocks of 480, the blocks are 480, 480 and 40; then the
            // stream idles, still live, until stopped.
            if (model.total_frames) frames = std::min(frames, *model.total_frames - m_frame);
            if (frames == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            i16.clear();
            i32.clear();
            f32.clear();
            for (std::uint64_t f = 0; f < frames; ++f) {
                for (std::uint16_t c = 0; c < m_channels; ++c) {
                    double v = model.signal ? model.signal(m_frame + f, c) : 0.0;
                    switch (m_format) {
                        case SampleFormat::I16:
                            // A signal of 1.0 scales to 32768, one above the 16-bit range, so it
                            // is clamped to 32767; -1.0 fits as -32768.
                            i16.push_back(static_cast<std::int16_t>(
                                std::clamp(std::lround(v * 32768.0), -32768L, 32767L)));
                            break;
                        case SampleFormat::I32:
                            i32.push_back(static_cast<std::int32_t>(std::clamp<long long>(
                                std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL)));
                            break;
                        // I24, F64 and U8 streams get floats too, just like F32.
                        default:
                            f32.push_back(static_cast<float>(v));
                    }
                }
            }
            m_frame += frames;
            if (m_format == SampleFormat::I16) {
                m_data(std::span<const std::int16_t>(i16));
            } else if (m_format == SampleFormat::I32) {
                m_data(std::span<const std::int32_t>(i32));
            } else {
                m_data(std::span<const float>(f32));
            }
            if (model.paced) {
                // The deadline moves on from the last one, not from now, so time spent in the
                // callback doesn't add to the spacing. 480 frames at 48000 Hz add 10000
                // microseconds.
                next += std::chrono::microseconds(frames * 1'000'000 / m_rate);
                std::this_thread::sleep_until(next);
            }
        }
    }

    std::shared_ptr<FakeDevice> m_device;
    std::uint16_t m_channels;
    std::uint32_t m_rate;
    SampleFormat m_format;
    InputCallback m_data;
    std::atomic<bool> m_running{false};
    std::uint64_t m_frame = 0;
    std::thread m_thread;
};

class FakeOutputStream : public AudioStream {
public:
    FakeOutputStream(std::shared_ptr<FakeDevice> device, std::uint16_t channels,
                     OutputCallback data)
        : m_device(std::move(device)), m_channels(channels), m_data(std::move(data)) {}

    ~FakeOutputStream() override {
        // Waits here while pump_output is inside the callback, since that holds the lock; m_data
        // is still alive then, as members go only after this body.
        std::lock_guard guard(m_device->m_lock);
        std::erase_if(m_device->m_live,
                      [&](const FakeDevice::Live& live) { return live.stream == this; });
    }

    std::expected<void, std::string> play() override {
        if (m_device->m_model.start_error) return std::unexpected(*m_device->m_model.start_error);
        m_paused = false;
        return {};
    }
    std::expected<void, std::string> pause() override {
        m_paused = true;
        return {};
    }

    // Starts true because streams are built stopped. Atomic, as play and pause set it without the
    // device's lock while pump_output reads it.
    std::atomic<bool> m_paused{true};
    std::uint16_t channels() const { return m_channels; }
    void call(std::span<float> block) { m_data(block); }

private:
    std::shared_ptr<FakeDevice> m_device;
    std::uint16_t m_channels;
    OutputCallback m_data;
};

std::expected<std::unique_ptr<AudioStream>, std::string> FakeDevice::build_input_stream(
    std::uint16_t channels, std::uint32_t rate, SampleFormat format, InputCallback data,
    ErrorCallback error) {
    // A refusal returns before anything is recorded, so built() lists only streams that were made.
    if (m_model.build_check) {
        if (auto failure = m_model.build_check(channels, rate, format))
            return std::unexpected(*failure);
    }
    // shared_from_this needs the device to be owned by a shared_ptr, as FakeHost::add makes it.
    auto stream = std::make_unique<FakeInputStream>(shared_from_this(), channels, rate, format,
                                                    std::move(data));
    std::lock_guard guard(m_lock);
    m_built.push_back({channels, rate, format, true});
    m_live.push_back({stream.get(), std::move(error), true});
    return stream;
}

std::expected<std::unique_ptr<AudioStream>, std::string> FakeDevice::build_output_stream(
    std::uint16_t channels, std::uint32_t rate, OutputCallback data, ErrorCallback error) {
    if (m_model.build_check) {
        if (auto failure = m_model.build_check(channels, rate, SampleFormat::F32)) {
            return std::unexpected(*failure);
        }
    }
    auto stream = std::make_unique<FakeOutputStream>(shared_from_this(), channels, std::move(data));
    std::lock_guard guard(m_lock);
    m_built.push_back({channels, rate, SampleFormat::F32, false});
    m_live.push_back({stream.get(), std::move(error), false});
    return stream;
}

bool FakeDevice::pump_output(std::size_t frames) {
    // Held through the callback, so the player's thread can't close the stream meanwhile; the
    // callback never touches the device.
    std::lock_guard guard(m_lock);
    FakeOutputStream* stream = nullptr;
    // Searched from the back, so the newest live output is pumped. The input flag is what makes
    // the downcast valid.
    for (auto it = m_live.rbegin(); it != m_live.rend(); ++it) {
        if (!it->input) {
            stream = static_cast<FakeOutputStream*>(it->stream);
            break;
        }
    }
    if (!stream || stream->m_paused) return false;
    // Filled with 1.0, so samples the callback leaves unwritten show up in played() instead of
    // passing for silence.
    std::vector<float> block(frames * stream->channels(), 1.0F);
    stream->call(block);
    m_played.insert(m_played.end(), block.begin(), block.end());
    return true;
}

std::vector<float> FakeDevice::played() const {
    std::lock_guard guard(m_lock);
    return m_played;
}

void FakeDevice::clear_played() {
    std::lock_guard guard(m_lock);
    m_played.clear();
}

void FakeDevice::report_error(const StreamError& error) {
    // Callbacks are copied under the lock and called after it is dropped, so one that destroys its
    // stream, whose destructor takes the lock, doesn't deadlock. Inputs and outputs are both told.
    std::vector<ErrorCallback> callbacks;
    {
        std::lock_guard guard(m_lock);
        for (const Live& live : m_live) callbacks.push_back(live.error);
    }
    for (const auto& callback : callbacks) callback(error);
}

// Includes streams destroyed since; live_streams counts only those still alive.
std::vector<FakeDevice::StreamRecord> FakeDevice::built() const {
    std::lock_guard guard(m_lock);
    return m_built;
}

std::size_t FakeDevice::live_streams() const {
    std::lock_guard guard(m_lock);
    return m_live.size();
}

// None when no output is live, otherwise the state of the newest, the stream pump_output would
// choose.
std::optional<bool> FakeDevice::output_paused() const {
    std::lock_guard guard(m_lock);
    for (auto it = m_live.rbegin(); it != m_live.rend(); ++it) {
        if (!it->input) return static_cast<FakeOutputStream*>(it->stream)->m_paused.load();
    }
    return std::nullopt;
}

std::expected<std::vector<DevicePtr>, std::string> FakeHost::devices() {
    std::lock_guard guard(m_lock);
    if (m_enumeration_error) return std::unexpected(*m_enumeration_error);
    return std::vector<DevicePtr>(m_devices.begin(), m_devices.end());
}

DevicePtr FakeHost::default_input() {
    std::lock_guard guard(m_lock);
    return m_default_input;
}

DevicePtr FakeHost::default_output() {
    std::lock_guard guard(m_lock);
    return m_default_output;
}

std::shared_ptr<FakeDevice> FakeHost::add(FakeDeviceModel model) {
    auto device = std::make_shared<FakeDevice>(std::move(model));
    std::lock_guard guard(m_lock);
    m_devices.push_back(device);
    return device;
}

// The default is kept apart from m_devices, so setting it doesn't add the device to the list.
void FakeHost::set_default_input(std::shared_ptr<FakeDevice> device) {
    std::lock_guard guard(m_lock);
    m_default_input = std::move(device);
}

void FakeHost::set_default_output(std::shared_ptr<FakeDevice> device) {
    std::lock_guard guard(m_lock);
    m_default_output = std::move(device);
}

// A text makes devices() fail with it but leaves the defaults available; none brings the list
// back.
void FakeHost::fail_enumeration(std::optional<std::string> text) {
    std::lock_guard guard(m_lock);
    m_enumeration_error = std::move(text);
}

}  // namespace sondrel
