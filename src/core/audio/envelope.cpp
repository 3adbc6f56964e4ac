#include "core/audio/envelope.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/audio/level_kernels.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr std::uint64_t kReadFrames = 65536;
// A reservation only; a header that claims absurd lengths must not make us allocate them.
constexpr std::uint64_t kMaxReservedLevels = std::uint64_t{1} << 24;

// Widens one sample to the full-scale double the levels are computed from.
struct FloatSample {
    double operator()(float x) const { return static_cast<double>(x); }
};
struct ScaledInt {
    double scale;
    double operator()(std::int32_t x) const { return static_cast<double>(x) * scale; }
};

// Adds samples to the windows of `live`. Every window's sum runs strictly in sample order, so the
// result is the same whatever the block sizes are; whole windows inside a block are summed eight
// at a time on separate accumulators only to keep the adder busy.
template <typename Sample, typename Widen>
void accumulate(LiveEnvelope& live, std::span<const Sample> samples, Widen widen) {
    const std::size_t n = samples.size();
    const std::size_t window = live.window_samples;
    const Sample* data = samples.data();
    std::size_t i = 0;

    if (live.count > 0) {
        const std::size_t take = std::min<std::size_t>(n, window - live.count);
        double sum = live.sum_squares;
        for (std::size_t k = 0; k < take; ++k) {
            const double x = widen(data[k]);
            sum += x * x;
        }
        i = take;
        live.count += take;
        live.sum_squares = sum;
        if (live.count < window) return;
        live.levels.push_back(window_level(sum, live.count));
        live.sum_squares = 0.0;
        live.count = 0;
    }

    constexpr std::size_t kLanes = 8;
    while (n - i >= kLanes * window) {
        double sums[kLanes] = {};
        const Sample* base = data + i;
        for (std::size_t k = 0; k < window; ++k) {
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                const double x = widen(base[lane * window + k]);
                sums[lane] += x * x;
            }
        }
        for (double sum : sums) live.levels.push_back(window_level(sum, window));
        i += kLanes * window;
    }
    while (n - i >= window) {
        double sum = 0.0;
        for (std::size_t k = 0; k < window; ++k) {
            const double x = widen(data[i + k]);
            sum += x * x;
        }
        live.levels.push_back(window_level(sum, window));
        i += window;
    }

    double sum = 0.0;
    for (std::size_t k = i; k < n; ++k) {
        const double x = widen(data[k]);
        sum += x * x;
    }
    live.sum_squares = sum;
    live.count = n - i;
}

// Largest |x|; a NaN compares false and is passed over.
double peak_of(std::span<const float> samples) {
    float peak = 0.0F;
    for (float x : samples) {
        const float a = std::fabs(x);
        peak = a > peak ? a : peak;
    }
    return static_cast<double>(peak);
}

// |x| of an integer sample; the most negative one has no i32 opposite.
inline std::uint32_t magnitude(std::int32_t x) {
    return x < 0 ? 0u - static_cast<std::uint32_t>(x) : static_cast<std::uint32_t>(x);
}

// The largest |sample| of each full window, carried across blocks.
struct WindowPeaks {
    std::vector<std::uint32_t> peaks;
    std::size_t window = 1;  // samples
    std::size_t filled = 0;
    std::uint32_t largest = 0;

    void add(std::span<const std::int32_t> samples) {
        for (std::size_t i = 0; i < samples.size();) {
            const std::size_t take = std::min(samples.size() - i, window - filled);
            for (std::size_t k = i; k < i + take; ++k)
                largest = std::max(largest, magnitude(samples[k]));
            i += take;
            filled += take;
            if (filled == window) close();
        }
    }
    void close() {
        peaks.push_back(largest);
        largest = 0;
        filled = 0;
    }
};

double peak_of(std::span<const std::int32_t> samples, double scale) {
    // Separate min and max keep the loop free of the overflow of -INT32_MIN and let it vectorise;
    // scaling by a power of two keeps the order.
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    for (std::int32_t x : samples) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    const std::int64_t peak =
        std::max(-static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi));
    return static_cast<double>(peak) * scale;
}

// The levels and the peak of float samples; a file's band levels are measured apart.
void push_levels(LiveEnvelope& live, std::span<const float> samples) {
    accumulate(live, samples, FloatSample{});
    live.peak = std::max(live.peak, peak_of(samples));
}

}  // namespace

std::uint64_t envelope_window_frames(std::uint32_t sample_rate) {
    const auto frames = round_to<std::uint64_t>(0.01 * static_cast<double>(sample_rate));
    return frames == 0 ? 1 : frames;
}

float window_level(double sum_squares, std::uint64_t count) {
    const double mean = sum_squares / static_cast<double>(count);
    if (!(mean > 0.0)) return kSilenceDb;
    const auto level = static_cast<float>(10.0 * std::log10(mean));
    if (std::isnan(level) || level < kSilenceDb) return kSilenceDb;
    return level;
}

void live_envelope_reset(LiveEnvelope& live, std::uint32_t sample_rate, std::uint16_t channels) {
    live.levels.clear();
    live.window_frames = envelope_window_frames(sample_rate);
    live.channels = std::max<std::uint16_t>(channels, 1);
    live.window_samples = live.window_frames * live.channels;
    live.sum_squares = 0.0;
    live.count = 0;
    live.peak = 0.0;
    live.sample_rate = sample_rate;
    live.band_levels.clear();
    live.band = band_feed(sample_rate, live.channels, live.window_frames);
}

void live_envelope_push(LiveEnvelope& live, std::span<const float> samples) {
    push_levels(live, samples);
    band_feed_push(live.band, samples, live.band_levels);
}

namespace {

// Copies `from` over `into`, growing its buffer geometrically: a snapshot grows by a few windows
// from one poll to the next, and a buffer grown to fit each exactly would be a fresh one each time.
void copy_reusing(std::span<const float> from, std::vector<float>& into) {
    if (into.capacity() < from.size()) {
        into.clear();
        into.reserve(std::max(from.size(), 2 * into.capacity()));
    }
    into.assign(from.begin(), from.end());
}

}  // namespace

Envelope live_envelope_snapshot(const LiveEnvelope& live) {
    Envelope envelope;
    live_envelope_snapshot_into(live, envelope);
    return envelope;
}

void live_envelope_snapshot_into(const LiveEnvelope& live, Envelope& envelope) {
    copy_reusing(live.levels, envelope.levels);
    envelope.hop_secs =
        static_cast<double>(live.window_frames) / static_cast<double>(live.sample_rate);
    envelope.peak = live.peak;
    envelope.duration_secs = static_cast<double>(live.levels.size()) * envelope.hop_secs;
    envelope.window_peaks.clear();
    copy_reusing(
        std::span(live.band_levels).first(std::min(live.band_levels.size(), live.levels.size())),
        envelope.band_levels);
}

namespace {

// Integer recordings whose reader hands out raw bytes: one pass per block over a reused buffer.
// Window sums are exact integers, scaled by a power of two afterwards.
std::expected<void, AudioError> integer_windows(AudioReader& reader, SampleLayout layout,
                                                KernelPath path, LiveEnvelope& live,
                                                WindowPeaks& peaks,
                                                const FramesProgress& progress) {
    const AudioFormat& format = reader.format();
    const IntLevelKernel kernel = int_level_kernel(layout, path);
    const unsigned shift = 32 - format.bits;
    const double scale = 1.0 / std::exp2(static_cast<double>(format.bits) - 1.0);
    const double square_scale = scale * scale;  // a power of two: scaling is exact
    const std::size_t window = live.window_samples;

    std::vector<std::uint8_t> bytes;
    IntLevels total;
    std::uint64_t window_sum = 0;
    std::size_t filled = 0;
    std::uint64_t frames_done = 0;
    for (;;) {
        auto frames = reader.read_raw(kReadFrames, bytes);
        if (!frames) return std::unexpected(std::move(frames).error());
        if (*frames == 0) break;
        const std::size_t count = *frames * live.channels;
        for (std::size_t i = 0; i < count;) {
            const std::size_t take = std::min(count - i, window - filled);
            IntLevels part;
            kernel(bytes.data() + i * layout.slot_bytes, take, shift, part);
            total.lo = std::min(total.lo, part.lo);
            total.hi = std::max(total.hi, part.hi);
            peaks.largest = std::max({peaks.largest, magnitude(part.lo), magnitude(part.hi)});
            window_sum += part.sum_squares;
            filled += take;
            i += take;
            if (filled == window) {
                live.levels.push_back(
                    window_level(static_cast<double>(window_sum) * square_scale, window));
                peaks.close();
                window_sum = 0;
                filled = 0;
            }
        }
        frames_done += *frames;
        if (!progress(frames_done)) return std::unexpected(AudioError::cancelled());
    }
    live.sum_squares = static_cast<double>(window_sum) * square_scale;
    live.count = filled;
    const std::int64_t peak =
        std::max(-static_cast<std::int64_t>(total.lo), static_cast<std::int64_t>(total.hi));
    live.peak = static_cast<double>(peak) * scale;
    return {};
}

// Every other reader and float samples: blocks as the reader hands them out.
std::expected<void, AudioError> block_windows(AudioReader& reader, LiveEnvelope& live,
                                              WindowPeaks& peaks, const FramesProgress& progress) {
    const double scale = 1.0 / std::exp2(static_cast<double>(reader.format().bits) - 1.0);
    std::uint64_t frames_done = 0;
    for (;;) {
        auto block = reader.read(kReadFrames);
        if (!block) return std::unexpected(std::move(block).error());
        std::size_t samples = 0;
        if (const auto* ints = block->ints()) {
            accumulate(live, std::span<const std::int32_t>(*ints), ScaledInt{scale});
            live.peak = std::max(live.peak, peak_of(*ints, scale));
            peaks.add(*ints);
            samples = ints->size();
        } else if (const auto* floats = block->floats()) {
            push_levels(live, *floats);
            samples = floats->size();
        } else {
            return {};
        }
        frames_done += samples / live.channels;
        if (!progress(frames_done)) return std::unexpected(AudioError::cancelled());
    }
}

}  // namespace

std::expected<Envelope, AudioError> file_envelope(AudioReader& reader,
                                                  const FramesProgress& progress) {
    return file_envelope(reader, progress, best_kernel_path());
}

std::expected<Envelope, AudioError> file_envelope(AudioReader& reader,
                                                  const FramesProgress& progress, KernelPath path) {
    const AudioFormat format = reader.format();
    LiveEnvelope live;
    live_envelope_reset(live, format.sample_rate, format.channels);
    live.levels.reserve(std::min(format.frames / live.window_frames + 1, kMaxReservedLevels));

    const std::optional<SampleLayout> layout = format.is_float ? std::nullopt : reader.raw_layout();
    WindowPeaks peaks;
    peaks.window = live.window_samples;
    if (!format.is_float) peaks.peaks.reserve(live.levels.capacity());
    auto done = layout ? integer_windows(reader, *layout, path, live, peaks, progress)
                       : block_windows(reader, live, peaks, progress);
    if (!done) return std::unexpected(std::move(done).error());

    if (live.count > 0) live.levels.push_back(window_level(live.sum_squares, live.count));
    Envelope envelope;
    envelope.levels = std::move(live.levels);
    envelope.hop_secs =
        static_cast<double>(live.window_frames) / static_cast<double>(format.sample_rate);
    envelope.peak = live.peak;
    envelope.duration_secs =
        static_cast<double>(format.frames) / static_cast<double>(format.sample_rate);
    envelope.window_peaks = std::move(peaks.peaks);
    return envelope;
}

float level_between(const Envelope& envelope, double start_secs, double end_secs) {
    const std::size_t window_count = envelope.levels.size();
    const auto window_at = [&](double secs) {
        return std::min(saturate_cast<std::size_t>(std::floor(secs / envelope.hop_secs)),
                        window_count);
    };
    const std::size_t from = window_at(start_secs);
    const std::size_t to = window_at(end_secs);
    if (from >= to) return std::numeric_limits<float>::lowest();
    return median_of(std::span(envelope.levels).subspan(from, to - from));
}

}  // namespace sondrel
