#include "core/audio/stereo_width.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/audio/group_sums.hpp"
#include "core/audio/high_pass.hpp"
#include "core/audio/stretch_reader.hpp"
#include "core/util/numeric.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

// Rumble (up to about 30 Hz), much of it vertical and so in the channels' difference, stays out
// of the width below a second-order Butterworth high-pass this high.
constexpr double kCutoffHz = 150.0;
constexpr double kSettleSecs = 0.03;
// The channels are averaged over a few frames down to about this rate: the width of the sound up
// to its half is the width of the mix, and the filters run on a fraction of the frames.
constexpr double kWidthRate = 8000.0;

struct HighPass {
    HighPassCoefficients c;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    explicit HighPass(double rate) : c(butterworth_high_pass(kCutoffHz, rate)) {}

    double operator()(double x) {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The sums of `step` frames of each channel of interleaved two-channel float samples, as the
// channels' sum and difference (a partial group at the end is left out).
void float_channel_sums(std::span<const float> samples, std::size_t step, std::vector<float>& sums,
                        std::vector<float>& differences) {
    const std::size_t group = 2 * step;
    for (std::size_t at = 0; at + group <= samples.size(); at += group) {
        double left = 0;
        double right = 0;
        for (std::size_t k = 0; k < group; k += 2) {
            left += static_cast<double>(samples[at + k]);
            right += static_cast<double>(samples[at + k + 1]);
        }
        sums.push_back(static_cast<float>(left + right));
        differences.push_back(static_cast<float>(left - right));
    }
}

}  // namespace

std::vector<WindowSpan> spans_reaching(std::vector<WindowSpan> spans,
                                       std::span<const WindowSpan> reach) {
    std::vector<WindowSpan> kept = joined_spans(std::move(spans));
    std::erase_if(kept, [&](const WindowSpan& span) {
        return std::none_of(reach.begin(), reach.end(), [&](const WindowSpan& r) {
            return r.from < r.to && r.from < span.to && span.from < r.to;
        });
    });
    return kept;
}

std::expected<StereoWidths, AudioError> measure_stereo_widths(AudioReader& reader,
                                                              std::vector<WindowSpan> spans,
                                                              std::uint64_t window_frames) {
    const AudioFormat format = reader.format();
    StereoWidths result;
    if (format.channels != 2 || window_frames == 0) return result;
    const std::size_t step = std::max<std::size_t>(
        round_to<std::size_t>(static_cast<double>(format.sample_rate) / kWidthRate), 1);
    const double rate = static_cast<double>(format.sample_rate) / static_cast<double>(step);
    // Whole groups of frames before the first window, for the filters to settle.
    const std::uint64_t settle =
        static_cast<std::uint64_t>(kSettleSecs * format.sample_rate) / step * step;
    StretchReader stretches(reader);
    std::vector<float> sums;
    std::vector<float> differences;
    for (const WindowSpan& span : joined_spans(std::move(spans))) {
        const std::uint64_t from = span.from * window_frames;
        if (from >= format.frames) break;
        const std::uint64_t to = std::min<std::uint64_t>(span.to * window_frames, format.frames);
        const std::uint64_t lead = std::min(settle, from / step * step);
        sums.clear();
        differences.clear();
        SONDREL_TRY(stretches.read_groups(from - lead, to, step, [&](const SampleChunk& chunk) {
            sum_channel_groups(chunk.ints, step, sums, differences);
            float_channel_sums(chunk.floats, step, sums, differences);
        }));

        HighPass sum(rate);
        HighPass difference(rate);
        const std::size_t skip = std::min<std::size_t>(lead / step, sums.size());
        for (std::size_t i = 0; i < skip; ++i) {
            sum(sums[i]);
            difference(differences[i]);
        }
        WidthStretch stretch{span.from, {}, {}};
        // A decimated sample counts in the window its first frame lies in.
        for (std::size_t window = 0;; ++window) {
            const auto [first, stop] =
                window_groups(window, window_frames, step, skip, sums.size());
            if (first >= sums.size()) break;
            double sum_power = 0.0;
            double difference_power = 0.0;
            for (std::size_t i = first; i < stop; ++i) {
                const double s = sum(sums[i]);
                const double d = difference(differences[i]);
                sum_power += s * s;
                difference_power += d * d;
            }
            stretch.sum_power.push_back(static_cast<float>(sum_power));
            stretch.difference_power.push_back(static_cast<float>(difference_power));
        }
        if (!stretch.sum_power.empty()) result.stretches.push_back(std::move(stretch));
    }
    return result;
}

}  // namespace sondrel
