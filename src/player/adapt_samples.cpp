/*
 * Turns interleaved samples into the channel layout and rate of an output, where `ratio` says how
 * many input frames pass for each output frame. For each output frame, to_frames takes the whole
 * input frame out of the position, and the remainder weights that frame against the next one.
 */
#include "player/adapt_samples.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel {

std::uint64_t to_frames(double value) {
    // Written as a negated test so that NaN, for which every ordered comparison is false, also
    // gives 0.
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::vector<float> adapt_samples(std::span<const float> samples, std::uint16_t in_channels,
                                 std::uint16_t out_channels, double ratio) {
    if (in_channels == out_channels && ratio == 1.0) return {samples.begin(), samples.end()};
    std::vector<float> out;
    if (in_channels == 0 || out_channels == 0) return out;
    const std::uint64_t in_frames = samples.size() / in_channels;
    if (in_frames == 0) return out;
    const std::uint64_t out_frames = to_frames(static_cast<double>(in_frames) / ratio);
    out.reserve(out_frames * out_channels);
    const bool mix_down = out_channels < in_channels;
    auto mean = [&](std::uint64_t frame) {
        float sum = 0.0F;
        for (std::uint16_t c = 0; c < in_channels; ++c) sum += samples[frame * in_channels + c];
        return sum / static_cast<float>(in_channels);
    };
    for (std::uint64_t k = 0; k < out_frames; ++k) {
        double pos = static_cast<double>(k) * ratio;
        std::uint64_t i = to_frames(pos);
        auto w = static_cast<float>(pos - static_cast<double>(i));
        std::uint64_t a = std::min(i, in_frames - 1);
        // Past the end the last frame is held: 3 frames at ratio 0.5 give 6, and for k = 5 the
        // position 2.5 blends frame 2 with itself.
        std::uint64_t b = std::min(i + 1, in_frames - 1);
        float mean_a = mix_down ? mean(a) : 0.0F;
        float mean_b = mix_down ? mean(b) : 0.0F;
        for (std::uint16_t c = 0; c < out_channels; ++c) {
            float va = mean_a;
            float vb = mean_b;
            if (!mix_down) {
                std::uint16_t s = std::min<std::uint16_t>(c, in_channels - 1);
                va = samples[a * in_channels + s];
                vb = samples[b * in_channels + s];
            }
            out.push_back((vb - va) * w + va);
        }
    }
    return out;
}

}  // namespace sondrel
