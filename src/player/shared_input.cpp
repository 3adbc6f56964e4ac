// The shared-mode path of opening an input: configuration choice, the stream with its callbacks,
// and the input thread that owns it.
#include <fmt/format.h>

#include <algorithm>

#include "player/input_thread.hpp"
#include "player/open_input.hpp"
#include "player/record_rates.hpp"

namespace sondrel {
namespace {

// Lists the formats InputDataCallback knows how to turn into floats. Ranges are filtered with it
// before one is chosen, and build_input_stream checks it again.
bool usable(SampleFormat format) {
    return format == SampleFormat::I16 || format == SampleFormat::I32 ||
           format == SampleFormat::F32;
}

// Lower is better. For 16 bits the order is I16, I32, F32; for any other depth it is I32, F32,
// I16, so the format with too few bits comes last.
int format_order(SampleFormat format, std::uint16_t bits) {
    switch (format) {
        case SampleFormat::F32:
            return 2;
        case SampleFormat::I32:
            return 1;
        case SampleFormat::I16:
            return bits == 16 ? 0 : 3;
        default:
            return 255;
    }
}

// Converts every delivered block to floats and hands it to the recorder.
class InputDataCallback {
public:
    // Keeps the stream's own channel count for stepping through frames, and records at most the
    // first two: an 8-channel stream records channels 0 and 1.
    InputDataCallback(std::shared_ptr<RecorderShared> shared, std::uint16_t channels)
        : m_shared(std::move(shared)),
          m_channels(channels),
          m_recorded(std::min<std::uint16_t>(channels, 2)) {}

    void operator()(const InputSamples& samples) {
        // The scratch buffer keeps its capacity between blocks, so it allocates only when a block
        // is larger than any before.
        m_scratch.clear();
        std::visit(
            [&](auto span) {
                using T = typename decltype(span)::value_type;
                m_scratch.resize(span.size());
                for (std::size_t i = 0; i < span.size(); ++i) {
                    if constexpr (std::is_same_v<T, std::int16_t>) {
                        // -32768 becomes -1.0, and 32767 becomes 0.999969482421875, which is
                        // exactly kClipThreshold, so a full-scale sample of either sign sets the
                        // clip flag.
                        m_scratch[i] = static_cast<float>(span[i]) / 32768.0F;
                    } else if constexpr (std::is_same_v<T, std::int32_t>) {
                        // The result is rounded once, to float: the highest value, 2147483647,
                        // becomes 1.0.
                        m_scratch[i] =
                            static_cast<float>(static_cast<double>(span[i]) / 2147483648.0);
                    } else {
                        m_scratch[i] = span[i];
                    }
                }
            },
            samples);
        on_input_block(*m_shared, m_scratch, m_channels, m_recorded);
    }

private:
    std::vector<float> m_scratch;
    std::shared_ptr<RecorderShared> m_shared;
    std::uint16_t m_channels;
    std::uint16_t m_recorded;
};

// Builds the stream and starts it, so blocks may already reach `shared` before this returns. Both
// callbacks hold their own shared_ptr, which keeps the block alive as long as they exist.
std::expected<std::unique_ptr<AudioStream>, std::string> build_input_stream(
    AudioDevice& device, const SupportedConfig& config, std::shared_ptr<RecorderShared> shared) {
    std::string name = display_name(device);
    if (!usable(config.format)) {
        return std::unexpected(fmt::format("{} records {} samples, which Sondrel can't take", name,
                                           sample_format_name(config.format)));
    }
    auto stream = device.build_input_stream(
        config.channels, config.rate, config.format, InputDataCallback(shared, config.channels),
        [shared](const StreamError& error) { input_error_callback(*shared, error); });
    if (!stream) return std::unexpected(fmt::format("couldn't open {}: {}", name, stream.error()));
    if (auto started = (*stream)->play(); !started) {
        // Returning here destroys the stream that was built but couldn't start.
        return std::unexpected(fmt::format("couldn't start {}: {}", name, started.error()));
    }
    return std::move(*stream);
}

// An opened stream together with the description of the configuration it really runs with, which
// may be the device's default and not the first choice.
struct SharedOpened {
    std::unique_ptr<AudioStream> stream;
    InputInfo info;
};

// Narrows the choice step by step: device, usable formats, rate, then one range at that rate. Each
// step that finds nothing returns its own message. `rate` and `bits` are wishes, so callers must
// read the result from the returned info.
std::expected<SharedOpened, std::string> open_shared_input(AudioHost& host,
                                                           const std::optional<std::string>& wanted,
                                                           std::uint32_t rate, std::uint16_t bits,
                                                           std::shared_ptr<RecorderShared> shared) {
    auto device = find_input_device(host, wanted);
    if (!device) return std::unexpected(device.error());
    std::string name = display_name(**device);
    auto ranges = (*device)->input_configs();
    if (!ranges) return std::unexpected(fmt::format("{} can't record: {}", name, ranges.error()));
    std::vector<ConfigRange> usable_ranges = usable_configs(*ranges);
    if (usable_ranges.empty()) {
        return std::unexpected(fmt::format(
            "{} offers only sample formats Sondrel can't take: pick another input in Settings",
            name));
    }
    // The choice is made only among rates that some usable range covers.
    std::optional<std::uint32_t> chosen = choose_rate(offered_rates(usable_ranges), rate);
    if (!chosen) {
        return std::unexpected(
            fmt::format("{} can't record at any rate Sondrel uses (44.1 to 192 kHz)", name));
    }
    std::optional<ConfigRange> picked = pick_input_config(usable_ranges, *chosen, bits);
    if (!picked)
        return std::unexpected(fmt::format("{} can't record at {}", name, rate_khz(*chosen)));
    SupportedConfig config = with_rate(*picked, *chosen);
    auto stream = build_input_stream(**device, config, shared);
    if (!stream) {
        // A device may refuse a configuration it listed, so its default gets one try before giving
        // up.
        auto fallback_default = (*device)->default_input_config();
        std::optional<SupportedConfig> fallback = default_config_fallback(
            fallback_default ? std::optional(*fallback_default) : std::nullopt, config);
        if (!fallback) return std::unexpected(stream.error());
        auto second = build_input_stream(**device, *fallback, shared);
        // Reports the first failure and not the second, since that one concerns the configuration
        // chosen for the request.
        if (!second) return std::unexpected(stream.error());
        stream = std::move(second);
        // The info below is built from `config`, so it has to follow the stream that opened, whose
        // rate or format may differ.
        config = *fallback;
    }
    return SharedOpened{std::move(*stream), shared_input_info(name, config)};
}

}  // namespace

std::vector<ConfigRange> usable_configs(const std::vector<ConfigRange>& ranges) {
    std::vector<ConfigRange> out;
    for (const ConfigRange& range : ranges) {
        if (usable(range.format)) out.push_back(range);
    }
    return out;
}

// Keeps the order of RECORD_RATES. Range ends are included, so a range from 48000 to 48000 still
// offers 48000.
std::vector<std::uint32_t> offered_rates(const std::vector<ConfigRange>& ranges) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t rate : RECORD_RATES) {
        if (std::ranges::any_of(ranges, [&](const ConfigRange& r) {
                return r.min_rate <= rate && rate <= r.max_rate;
            })) {
            out.push_back(rate);
        }
    }
    return out;
}

// Returns the best range that contains `rate`, or none if no range does.
std::optional<ConfigRange> pick_input_config(const std::vector<ConfigRange>& ranges,
                                             std::uint32_t rate, std::uint16_t bits) {
    std::optional<ConfigRange> best;
    auto key = [&](const ConfigRange& r) {
        // Compared left to right, with false before true: stereo wins over everything else, then
        // fewer channels, then the format. Stereo F32 beats mono I16 for a 16-bit request, and
        // without stereo, mono beats 4 channels.
        return std::tuple(r.channels != 2, r.channels, format_order(r.format, bits));
    };
    for (const ConfigRange& range : ranges) {
        if (range.min_rate > rate || rate > range.max_rate) continue;
        // The strict comparison keeps the earlier range on a tie, so the device's own order
        // decides.
        if (!best || key(range) < key(*best)) best = range;
    }
    return best;
}

// Gives no fallback when the device has no default, when the default equals what just failed, or
// when its format can't be converted.
std::optional<SupportedConfig> default_config_fallback(
    const std::optional<SupportedConfig>& fallback, const SupportedConfig& tried) {
    if (!fallback || *fallback == tried || !usable(fallback->format)) return std::nullopt;
    return fallback;
}

// The depth follows the stream's format and not the request: I16 records at 16 bits, while I32 and
// F32 record at 24.
InputInfo shared_input_info(const std::string& name, const SupportedConfig& config) {
    return InputInfo{name,
                     std::string(kSharedAdvice),
                     std::nullopt,
                     config.rate,
                     std::min<std::uint16_t>(config.channels, 2),
                     static_cast<std::uint16_t>(config.format == SampleFormat::I16 ? 16 : 24)};
}

std::expected<SpawnedInput, std::string> spawn_shared_input(
    std::shared_ptr<AudioHost> host, const std::optional<std::string>& name, std::uint32_t rate,
    std::uint16_t bits, std::shared_ptr<RecorderShared> shared) {
    // Captures by copy, so the closure doesn't depend on the caller's arguments, `name` included,
    // still existing when it runs.
    return spawn_input_thread<std::string>([=]() -> std::expected<StartedInput, std::string> {
        // Opened inside the closure, so a failure to open becomes the error that the start
        // reports.
        auto opened = open_shared_input(*host, name, rate, bits, shared);
        if (!opened) return std::unexpected(opened.error());
        // The stream's own thread runs the capture callback; this one only keeps it alive.
        return StartedInput{
            std::move(opened->info),
            [stream = std::move(opened->stream)](const StopReceiver& stop) { stop.wait(); }};
    });
}

}  // namespace sondrel
