#pragma once
// The audio device layer the recorder and the player run on: hosts list devices with their
// configurations and build shared streams whose callbacks run on the layer's own threads. ALSA is
// the real host; a fake host stands in for hardware in tests.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "player/stream_error.hpp"

namespace sondrel {

enum class SampleFormat { I16, I24, I32, F32, F64, U8 };

// The layer's own name for a format: "i16", "i24", "i32", "f32", "f64", "u8".
std::string sample_format_name(SampleFormat format);

struct BufferSizeRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;

    bool operator==(const BufferSizeRange&) const = default;
};

// What a device offers: a channel count, a rate range and one sample format.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::optional<BufferSizeRange> buffer_size;  // none: unknown
    SampleFormat format = SampleFormat::F32;

    bool operator==(const ConfigRange&) const = default;
};

// A range narrowed to one rate.
struct SupportedConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::optional<BufferSizeRange> buffer_size;
    SampleFormat format = SampleFormat::F32;

    bool operator==(const SupportedConfig&) const = default;
};

SupportedConfig with_rate(const ConfigRange& range, std::uint32_t rate);

// One delivered block, interleaved, in the stream's own sample format.
using InputSamples = std::variant<std::span<const std::int16_t>, std::span<const std::int32_t>,
                                  std::span<const float>>;
using InputCallback = std::function<void(const InputSamples& samples)>;
// Fills the interleaved block the device will play.
using OutputCallback = std::function<void(std::span<float> block)>;
using ErrorCallback = std::function<void(const StreamError& error)>;

// A built stream; destroying it stops it and its callbacks.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual std::expected<void, std::string> play() = 0;
    virtual std::expected<void, std::string> pause() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual std::expected<std::string, std::string> name() const = 0;
    // The layer's stable id of the device, without the host name; none when it has none.
    virtual std::optional<std::string> id() const = 0;
    // The id the direct (exclusive) backend opens the device by; none when it can't.
    virtual std::optional<std::string> exclusive_id() const = 0;
    virtual bool is_input() const = 0;
    virtual bool is_output() const = 0;

    virtual std::expected<std::vector<ConfigRange>, std::string> input_configs() const = 0;
    virtual std::expected<std::vector<ConfigRange>, std::string> output_configs() const = 0;
    virtual std::expected<SupportedConfig, std::string> default_input_config() const = 0;
    virtual std::expected<SupportedConfig, std::string> default_output_config() const = 0;

    // The buffer size is the layer's default. The stream is built stopped.
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
        std::uint16_t channels, std::uint32_t rate, SampleFormat format, InputCallback data,
        ErrorCallback error) = 0;
    // 32-bit float samples.
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> build_output_stream(
        std::uint16_t channels, std::uint32_t rate, OutputCallback data, ErrorCallback error) = 0;
};

using DevicePtr = std::shared_ptr<AudioDevice>;

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // "alsa", "fake": the prefix of a device's label.
    virtual std::string name() const = 0;
    // Every device, inputs and outputs, in a stable order.
    virtual std::expected<std::vector<DevicePtr>, std::string> devices() = 0;
    virtual DevicePtr default_input() = 0;
    virtual DevicePtr default_output() = 0;
};

}  // namespace sondrel
