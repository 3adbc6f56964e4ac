/*
 * Measures a track's loudest level in two ways and returns it as a fraction of full scale. The
 * sample peak comes from the file's raw bytes when the reader offers a raw layout, and from
 * decoded blocks otherwise. The true peak adds decoded blocks to one history per channel, and
 * scan_track_peak slides a 32-sample window along each to estimate seven points between
 * neighbouring samples. A TruePeakState must come from true_peak_state, which builds the table and
 * the leading silence, and needs closing silence plus a last scan once the blocks end.
 */
#include "core/export/peak_meters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/export/peak_kernels.hpp"
#include "core/export/samples.hpp"
#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// Zeros put before and after each channel, so that the first and last samples can also stand in
// the middle of a window.
constexpr std::size_t kHalfTaps = 16;
constexpr std::size_t kChunkPositions = 64;

// Non-finite readings never become the peak.
inline void raise_peak(double& peak, double value) {
    // NaN fails the first comparison and infinity the second.
    if (value > peak && value <= std::numeric_limits<double>::max()) peak = value;
}

// Sums the power series of the modified Bessel function I0, making each term from the one before
// by multiplying with (z / 2k) squared. At z = 8 that factor is (4 / k) squared, so terms shrink
// quickly after k = 4 and 50 of them are plenty.
double bessel_i0(double z) {
    double sum = 0.0;
    double term = 1.0;
    for (int k = 0; k < 50; ++k) {
        if (k > 0) {
            double ratio = z / (2.0 * k);
            term *= ratio * ratio;
        }
        sum += term;
    }
    return sum;
}

// The value that stands for full scale: 32768 for 16-bit, so a sample of -32768 reads as exactly
// 1.0.
double sample_scale(const AudioFormat& format) {
    return format.is_float ? 1.0 : std::ldexp(1.0, format.bits - 1);
}

// The window must have 32 readable samples from its start.
inline double dot(const double* window, const InterpolatorRow& row) {
    double sum = 0.0;
    for (std::size_t k = 0; k < kInterpolatorTaps; ++k) sum += window[k] * row[k];
    return sum;
}

}  // namespace

std::vector<InterpolatorRow> oversampling_table(std::uint64_t first_phase,
                                                std::uint64_t phase_count) {
    std::vector<InterpolatorRow> rows;
    const double i0_beta = bessel_i0(8.0);
    for (std::uint64_t p = first_phase; p < phase_count; ++p) {
        InterpolatorRow row{};
        for (std::size_t i = 0; i < kInterpolatorTaps; ++i) {
            // Distance from tap i to the wanted point, which lies p / 8 of a sample after tap 15.
            // For p = 4, taps 15 and 16 are 0.5 and -0.5 away.
            double x = static_cast<double>(p) / 8.0 + 15.0 - static_cast<double>(i);
            double ratio = x / 16.0;
            // Kaiser window with beta 8: 1 at the centre, falling towards 1 / I0(8) at 16 samples
            // away. The clamp keeps the square root from a negative argument.
            double w = bessel_i0(8.0 * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / i0_beta;
            double pi_x = std::numbers::pi * x;
            row[i] = std::sin(pi_x) / pi_x * w;
        }
        rows.push_back(row);
    }
    return rows;
}

namespace {

// Integer recordings: the extremes straight from the file's bytes, in one pass over a reused
// buffer.
std::expected<double, AudioError> raw_sample_peak(TrackSource& source, SampleLayout layout) {
    AudioReader& reader = *source.reader;
    const AudioFormat& format = reader.format();
    const ExtremesKernel kernel = extremes_kernel(layout, best_kernel_path());
    const unsigned shift = 32 - format.bits;
    std::vector<std::uint8_t> bytes;
    // Carried through every kernel call, so it ends up covering the whole range.
    SampleExtremes extremes;
    while (source.remaining > 0) {
        auto frames = reader.read_raw(std::min(source.remaining, kTrackReadFrames), bytes);
        if (!frames) return std::unexpected(std::move(frames).error());
        // No frames while some are still due would otherwise keep this loop running for ever.
        if (*frames == 0)
            return std::unexpected(
                AudioError::damaged(source.path, "the file ends before the track does"));
        source.remaining -= std::min(*frames, source.remaining);
        kernel(bytes.data(), *frames * format.channels, shift, extremes);
    }
    // Widened before negating, because the most negative 32-bit value has no positive counterpart
    // in 32 bits. For 16-bit extremes of -32768 and 32767 the larger magnitude is 32768, giving
    // 1.0.
    const std::int64_t largest =
        std::max(-static_cast<std::int64_t>(extremes.lo), static_cast<std::int64_t>(extremes.hi));
    return static_cast<double>(largest) / sample_scale(format);
}

}  // namespace

std::expected<double, AudioError> scan_sample_peak(const std::filesystem::path& path,
                                                   std::uint64_t start_frame,
                                                   std::uint64_t end_frame) {
    auto source = open_track_source(path, start_frame, end_frame, {}, 0);
    if (!source) return std::unexpected(std::move(source).error());
    if (auto layout = source->reader->raw_layout()) return raw_sample_peak(*source, *layout);
    const double scale = sample_scale(source->reader->format());
    double largest = 0.0;
    while (true) {
        auto block = read_track_samples(*source, kTrackReadFrames);
        if (!block) return std::unexpected(std::move(block).error());
        if (block->is_end()) break;
        if (const auto* ints = block->ints()) {
            std::uint32_t block_peak = 0;
            for (std::int32_t s : *ints) {
                // Unsigned subtraction gives 2147483648 for the lowest 32-bit sample, where a
                // signed negation would overflow.
                auto magnitude =
                    s < 0 ? 0u - static_cast<std::uint32_t>(s) : static_cast<std::uint32_t>(s);
                block_peak = std::max(block_peak, magnitude);
            }
            largest = std::max(largest, static_cast<double>(block_peak));
        } else {
            float block_peak = 0.0f;
            for (float s : *block->floats()) {
                float magnitude = std::fabs(s);
                // Infinity must be kept out here, since it would outrank every real sample in the
                // block.
                if (magnitude > block_peak && magnitude <= std::numeric_limits<float>::max())
                    block_peak = magnitude;
            }
            largest = std::max(largest, static_cast<double>(block_peak));
        }
    }
    return largest / scale;
}

TruePeakState true_peak_state(std::uint16_t channels) {
    TruePeakState state;
    // Starts at phase 1 because phase 0 is the sample itself, where the sinc formula would divide
    // zero by zero.
    state.table = oversampling_table(1, 8);
    // No interpolated value can exceed the window's largest magnitude times its row's sum of
    // absolute coefficients. The largest such sum lets scan_track_peak rule out whole chunks.
    for (const InterpolatorRow& row : state.table) {
        double sum = 0.0;
        for (double c : row) sum += std::fabs(c);
        state.bound = std::max(state.bound, sum);
    }
    state.history.assign(channels, std::vector<double>(kHalfTaps, 0.0));
    return state;
}

void scan_track_peak(TruePeakState& state) {
    SONDREL_ASSERT(state.table.size() >= 4, "the oversampling table holds the half-sample phase");
    // Index 3 is phase 4 / 8, as the table starts at phase 1.
    const InterpolatorRow& half = state.table[3];
    // One peak serves all channels, so a loud channel lets more of the others be skipped.
    double peak = state.peak;
    for (std::vector<double>& h : state.history) {
        const std::size_t e = h.size();
        // The number of full 32-sample windows: 116 buffered samples give 85, and 31 or fewer give
        // none.
        const std::size_t positions = e > 31 ? e - 31 : 0;
        for (std::size_t i = 0; i < positions; i += kChunkPositions) {
            const std::size_t c = std::min(i + kChunkPositions, positions);
            double a = 0.0;
            // The last window of the chunk starts at c - 1 and reaches c + 30, so the chunk's
            // maximum has to cover those samples too.
            for (std::size_t j = i; j < c + 31; ++j) raise_peak(a, std::fabs(h[j]));
            raise_peak(peak, a);
            // Nothing between these samples can beat the peak. With a bound of 2 and a peak of
            // 0.9, a chunk whose loudest sample is 0.45 is skipped.
            if (peak >= a * state.bound) continue;
            for (std::size_t w = i; w < c; ++w) {
                const double* window = h.data() + w;
                double x = std::fabs(dot(window, half));
                raise_peak(peak, x);
                // The other phases are worked out only where the two middle samples or the
                // half-way point come near the peak. At a peak of 1.0, all three below 0.6 skip
                // the position.
                if (0.6 * peak > std::max({std::fabs(window[15]), std::fabs(window[16]), x}))
                    continue;
                for (const InterpolatorRow& row : state.table)
                    raise_peak(peak, std::fabs(dot(window, row)));
            }
        }
        // Keeps one sample less than a window, so the next sample to arrive completes a new window
        // and no position is scanned twice.
        if (e > 31) h.erase(h.begin(), h.end() - 31);
    }
    state.peak = peak;
}

std::expected<double, AudioError> scan_true_peak(const std::filesystem::path& path,
                                                 std::uint64_t start_frame,
                                                 std::uint64_t end_frame) {
    auto source = open_track_source(path, start_frame, end_frame, {}, 0);
    if (!source) return std::unexpected(std::move(source).error());
    const AudioFormat& format = source->reader->format();
    const double scale = sample_scale(format);
    const std::size_t channels = std::max<std::size_t>(format.channels, 1);
    TruePeakState state = true_peak_state(static_cast<std::uint16_t>(channels));
    while (true) {
        auto block = read_track_samples(*source, kTrackReadFrames);
        if (!block) return std::unexpected(std::move(block).error());
        if (block->is_end()) break;
        if (const auto* ints = block->ints()) {
            for (std::size_t ch = 0; ch < channels; ++ch) {
                std::vector<double>& h = state.history[ch];
                // Picks one channel out of the interleaved samples: in stereo, channel 1 takes
                // indices 1, 3, 5 and so on. Integers are scaled here, so the history is in
                // full-scale units.
                for (std::size_t k = ch; k < ints->size(); k += channels)
                    h.push_back(static_cast<double>((*ints)[k]) / scale);
            }
        } else {
            const auto& floats = *block->floats();
            for (std::size_t ch = 0; ch < channels; ++ch) {
                std::vector<double>& h = state.history[ch];
                for (std::size_t k = ch; k < floats.size(); k += channels)
                    h.push_back(static_cast<double>(floats[k]));
            }
        }
        scan_track_peak(state);
    }
    // Lets the last sample reach the middle of a window. After a 100-frame block the history holds
    // 31 samples, and these 16 zeros make 47, which gives the 16 windows still due.
    for (std::vector<double>& h : state.history) h.insert(h.end(), kHalfTaps, 0.0);
    scan_track_peak(state);
    return state.peak;
}

}  // namespace sondrel
