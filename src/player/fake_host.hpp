#pragma once
// An audio host without hardware, scripted by tests: devices with chosen names, configurations
// and failures; input streams that deliver a generated signal on a thread of their own; output
// streams that a test drives block by block and whose played samples it reads back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/device.hpp"

namespace sondrel {

struct FakeDeviceModel {
    std::expected<std::string, std::string> name = std::string("Fake device");
    std::optional<std::string> id;
    std::optional<std::string> exclusive_id;
    bool input = true;
    bool output = false;
    std::expected<std::vector<ConfigRange>, std::string> input_ranges = std::vector<ConfigRange>{};
    std::expected<std::vector<ConfigRange>, std::string> output_ranges = std::vector<ConfigRange>{};
    std::expected<SupportedConfig, std::string> default_input =
        std::unexpected(std::string("no default input configuration"));
    std::expected<SupportedConfig, std::string> default_output =
        std::unexpected(std::string("no default output configuration"));
    // A build failure's text for a configuration, or none to build it.
    std::function<std::optional<std::string>(std::uint16_t channels, std::uint32_t rate,
                                             SampleFormat format)>
        build_check;
    std::optional<std::string> start_error;
    // Input streams deliver this signal (full scale 1.0), `block_frames` frames a call.
    std::function<double(std::uint64_t frame, std::uint16_t channel)> signal;
    std::uint32_t block_frames = 480;
    bool paced = true;                          // blocks at the rate's pace, else as fast as taken
    std::optional<std::uint64_t> total_frames;  // nothing more after these
    // While set and false, input streams deliver nothing yet.
    std::shared_ptr<std::atomic<bool>> gate;
};

class FakeOutputStream;

class FakeDevice : public AudioDevice, public std::enable_shared_from_this<FakeDevice> {
public:
    explicit FakeDevice(FakeDeviceModel model) : m_model(std::move(model)) {}

    std::expected<std::string, std::string> name() const override { return m_model.name; }
    std::optional<std::string> id() const override { return m_model.id; }
    std::optional<std::string> exclusive_id() const override { return m_model.exclusive_id; }
    bool is_input() const override { return m_model.input; }
    bool is_output() const override { return m_model.output; }
    std::expected<std::vector<ConfigRange>, std::string> input_configs() const override {
        return m_model.input_ranges;
    }
    std::expected<std::vector<ConfigRange>, std::string> output_configs() const override {
        return m_model.output_ranges;
    }
    std::expected<SupportedConfig, std::string> default_input_config() const override {
        return m_model.default_input;
    }
    std::expected<SupportedConfig, std::string> default_output_config() const override {
        return m_model.default_output;
    }
    std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        std::uint16_t channels, std::uint32_t rate, SampleFormat format, InputCallback data,
        ErrorCallback error) override;
    std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        std::uint16_t channels, std::uint32_t rate, OutputCallback data,
        ErrorCallback error) override;

    // Runs the newest live output stream's callback for `frames` frames when it plays, on the
    // caller's thread; the block is appended to `played()`. False when no stream is playing.
    bool pump_output(std::size_t frames);
    std::vector<float> played() const;
    void clear_played();
    // Reports a stream error to every live stream.
    void report_error(const StreamError& error);

    struct StreamRecord {
        std::uint16_t channels = 0;
        std::uint32_t rate = 0;
        SampleFormat format = SampleFormat::F32;
        bool input = true;
    };
    std::vector<StreamRecord> built() const;
    std::size_t live_streams() const;
    // Whether the newest live output stream is paused; none without one.
    std::optional<bool> output_paused() const;

    const FakeDeviceModel& model() const { return m_model; }

private:
    friend class FakeInputStream;
    friend class FakeOutputStream;

    struct Live {
        void* stream;
        ErrorCallback error;
        bool input;
    };

    FakeDeviceModel m_model;
    mutable std::mutex m_lock;
    std::vector<StreamRecord> m_built;
    std::vector<Live> m_live;
    std::vector<float> m_played;
};

class FakeHost : public AudioHost {
public:
    explicit FakeHost(std::string name = "fake") : m_name(std::move(name)) {}
    std::string name() const override { return m_name; }
    std::expected<std::vector<DevicePtr>, std::string> devices() override;
    DevicePtr default_input() override;
    DevicePtr default_output() override;

    std::shared_ptr<FakeDevice> add(FakeDeviceModel model);
    void set_default_input(std::shared_ptr<FakeDevice> device);
    void set_default_output(std::shared_ptr<FakeDevice> device);
    void fail_enumeration(std::optional<std::string> text);

private:
    std::string m_name;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<FakeDevice>> m_devices;
    std::shared_ptr<FakeDevice> m_default_input;
    std::shared_ptr<FakeDevice> m_default_output;
    std::optional<std::string> m_enumeration_error;
};

}  // namespace sondrel
