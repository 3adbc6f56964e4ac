#include "core/audio/treble.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/high_pass.hpp"
#include "core/audio/stretch_reader.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

// Two second-order Butterworth high-passes in turn at this frequency: above the fundamentals and
// most harmonics of music, within the band where applause is loud. The steep slope keeps the
// strong middle of music out of the treble.
constexpr double kTrebleHz = 4000.0;
// The filters ring on their first outputs after a jump into the middle of a recording.
constexpr double kSettleSecs = 0.01;
constexpr float kFloorDb = -120.0F;

struct Steep {
    HighPassFilter first;
    HighPassFilter second;

    double operator()(double x) { return second(first(x)); }
};

struct TrebleSums {
    Steep left;
    Steep right;
    std::uint64_t skip = 0;
    double whole = 0.0;
    double sum = 0.0;
    double difference = 0.0;

    void add(double l, double r) {
        const double high_l = left(l);
        const double high_r = right(r);
        if (skip > 0) {
            --skip;
            return;
        }
        whole += (l + r) * (l + r);
        sum += (high_l + high_r) * (high_l + high_r);
        difference += (high_l - high_r) * (high_l - high_r);
    }
};

// A one-channel recording's frames count as two alike channels.
template <typename Sample>
void add_frames(std::span<const Sample> samples, std::size_t channels, TrebleSums& sums) {
    for (std::size_t at = 0; at + channels <= samples.size(); at += channels) {
        sums.add(static_cast<double>(samples[at]), static_cast<double>(samples[at + channels - 1]));
    }
}

float db_ratio(double power, double reference) {
    if (power <= 0.0) return kFloorDb;
    return std::max(kFloorDb, static_cast<float>(10.0 * std::log10(power / reference)));
}

}  // namespace

std::expected<std::vector<std::optional<Treble>>, AudioError> measure_treble(
    AudioReader& reader, std::span<const FrameSpan> spans) {
    const AudioFormat format = reader.format();
    const HighPassCoefficients c = butterworth_high_pass(kTrebleHz, format.sample_rate);
    const auto settle = static_cast<std::uint64_t>(kSettleSecs * format.sample_rate);
    const bool has_treble = format.sample_rate > 2 * kTrebleHz && format.channels > 0;
    StretchReader stretches(reader);
    std::vector<std::optional<Treble>> found;
    for (const FrameSpan& span : spans) {
        const std::uint64_t to = std::min(span.to, format.frames);
        found.emplace_back();
        if (!has_treble || span.from + settle >= to) continue;
        TrebleSums sums{{{c}, {c}}, {{c}, {c}}, settle};
        SONDREL_TRY(stretches.read_groups(span.from, to, 1, [&](const SampleChunk& chunk) {
            add_frames(chunk.ints, format.channels, sums);
            add_frames(chunk.floats, format.channels, sums);
        }));
        if (sums.whole <= 0.0 || sums.sum <= 0.0) continue;
        found.back() = Treble{db_ratio(sums.sum, sums.whole), db_ratio(sums.difference, sums.sum)};
    }
    return found;
}

}  // namespace sondrel
