#include "core/export/samples.hpp"

#include <array>
#include <cmath>
#include <variant>

#include "core/util/assert.hpp"

namespace sondrel {
namespace {

// One step of the dither generator's state; the output multiply is applied apart.
inline std::uint64_t xorshift_step(std::uint64_t s) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s;
}

inline std::uint64_t xorshift64_star(std::uint64_t& state) {
    state = xorshift_step(state);
    return state * 0x2545F4914F6CDD1DULL;
}

inline double uniform_half(std::uint64_t output) {
    return static_cast<double>(output >> 11) * 0x1p-53 - 0.5;
}

// Jumps the generator's state ahead. A step is linear over GF(2), so n steps are the n-th power
// of its 64 × 64 bit matrix; the powers 2^k are built once and combined by the bits of n. This
// lets a block be dithered as several independent streams whose noise is, sample for sample, the
// one a single pass would give.
class DitherJump {
public:
    DitherJump() {
        for (unsigned j = 0; j < 64; ++j) m_powers[0][j] = xorshift_step(std::uint64_t{1} << j);
        for (unsigned k = 1; k < 64; ++k) {
            for (unsigned j = 0; j < 64; ++j)
                m_powers[k][j] = apply(m_powers[k - 1], m_powers[k - 1][j]);
        }
    }

    std::uint64_t jump(std::uint64_t state, std::uint64_t steps) const {
        for (unsigned k = 0; steps != 0; ++k, steps >>= 1) {
            if (steps & 1) state = apply(m_powers[k], state);
        }
        return state;
    }

private:
    using Matrix = std::array<std::uint64_t, 64>;  // column j: the image of bit j

    static std::uint64_t apply(const Matrix& matrix, std::uint64_t v) {
        std::uint64_t result = 0;
        for (unsigned j = 0; j < 64; ++j) result ^= matrix[j] & (0 - ((v >> j) & 1));
        return result;
    }

    std::array<Matrix, 64> m_powers{};
};

const DitherJump& dither_jump() {
    static const DitherJump jump;
    return jump;
}

// std::round (halves away from zero) without a library call; whole values, infinities and NaN
// pass unchanged.
inline double round_half_away(double v) {
    if (!(std::fabs(v) < 0x1p52)) return v;
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    const double d = v - t;
    return t + static_cast<double>(d >= 0.5) - static_cast<double>(d <= -0.5);
}

template <typename Sample>
inline std::int32_t convert_one(Sample x, std::uint64_t& state, double factor, double min,
                                double max) {
    const double u1 = uniform_half(xorshift64_star(state));
    const double u2 = uniform_half(xorshift64_star(state));
    const double v = (u2 + u1) + factor * static_cast<double>(x);
    double r = round_half_away(v);
    r = r < min ? min : r;
    r = r > max ? max : r;
    return r == r ? static_cast<std::int32_t>(r) : 0;  // NaN fails every comparison
}

template <typename Sample>
void convert_block(std::span<const Sample> in, std::span<std::int32_t> out, double factor,
                   std::uint64_t& dither_state, double min, double max) {
    SONDREL_ASSERT(in.size() == out.size(), "converted blocks keep their length");
    // The generator's steps depend on each other, so one stream waits on every step; four
    // streams over four quarters of the block, each started where a single pass would be, keep
    // the processor busy. Each sample takes two steps.
    constexpr std::size_t kStreams = 4;
    const std::size_t n = in.size();
    const std::size_t quarter = n / kStreams;
    std::uint64_t state = dither_state;
    std::size_t done = 0;
    if (quarter >= 256) {
        std::uint64_t states[kStreams];
        states[0] = state;
        for (std::size_t k = 1; k < kStreams; ++k)
            states[k] = dither_jump().jump(states[k - 1], 2 * quarter);
        const Sample* source = in.data();
        std::int32_t* target = out.data();
        for (std::size_t j = 0; j < quarter; ++j) {
            for (std::size_t k = 0; k < kStreams; ++k) {
                const std::size_t i = k * quarter + j;
                target[i] = convert_one(source[i], states[k], factor, min, max);
            }
        }
        state = states[kStreams - 1];
        done = kStreams * quarter;
    }
    for (std::size_t i = done; i < n; ++i) out[i] = convert_one(in[i], state, factor, min, max);
    dither_state = state;
}
}  // namespace

TrackOutput track_conversion(const AudioFormat& source, TrackFormat format, To24Bit to_24_bit,
                             std::optional<double> gain) {
    if (!source.is_float) {
        if (!gain) return {{ConversionKind::Copy, source.bits, 1.0}, source.bits, false};
        if (source.bits == 16 && to_24_bit == To24Bit::On) {
            return {{ConversionKind::ToInteger, 24, *gain * 256.0}, 24, false};
        }
        return {{ConversionKind::ToInteger, source.bits, *gain}, source.bits, false};
    }
    if (format == TrackFormat::Flac) {
        return {{ConversionKind::ToInteger, 24, 8388608.0 * gain.value_or(1.0)}, 24, false};
    }
    if (gain) return {{ConversionKind::FloatGain, 0, *gain}, 32, true};
    return {{ConversionKind::Copy, 0, 1.0}, 32, true};
}

std::expected<TrackSource, AudioError> open_track_source(const std::filesystem::path& path,
                                                         std::uint64_t start_frame,
                                                         std::uint64_t end_frame,
                                                         SampleConversion conversion,
                                                         std::uint64_t seed) {
    auto reader = open_recording(path);
    if (!reader) return std::unexpected(std::move(reader).error());
    if (auto sought = (*reader)->seek(start_frame); !sought)
        return std::unexpected(std::move(sought).error());
    TrackSource source;
    source.path = path;
    source.conversion = conversion;
    source.reader = std::move(*reader);
    source.remaining = end_frame > start_frame ? end_frame - start_frame : 0;
    source.dither_state = seed ^ kDitherConstant;
    if (source.dither_state == 0) source.dither_state = 1;
    return source;
}

void convert_samples(std::span<const float> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max) {
    convert_block(in, out, factor, dither_state, min, max);
}

void convert_samples(std::span<const std::int32_t> in, std::span<std::int32_t> out, double factor,
                     std::uint64_t& dither_state, double min, double max) {
    convert_block(in, out, factor, dither_state, min, max);
}

std::expected<SampleBlock, AudioError> read_track_samples(TrackSource& source,
                                                          std::uint64_t max_frames) {
    std::uint64_t n = std::min(source.remaining, max_frames);
    if (n == 0) return SampleBlock{};
    auto block = source.reader->read(n);
    if (!block) return std::unexpected(std::move(block).error());
    if (block->is_end())
        return std::unexpected(
            AudioError::damaged(source.path, "the file ends before the track does"));

    std::uint64_t channels = std::max<std::uint64_t>(source.reader->format().channels, 1);
    std::size_t samples = block->ints() ? block->ints()->size() : block->floats()->size();
    std::uint64_t frames = samples / channels;
    // A reader never hands out more than asked; guard the count all the same.
    source.remaining -= std::min(frames, source.remaining);

    const SampleConversion& conversion = source.conversion;
    switch (conversion.kind) {
        case ConversionKind::Copy:
            return block;
        case ConversionKind::ToInteger: {
            double max = std::ldexp(1.0, conversion.bits - 1) - 1.0;
            double min = -std::ldexp(1.0, conversion.bits - 1);
            if (auto* ints = std::get_if<std::vector<std::int32_t>>(&block->samples)) {
                convert_samples(*ints, *ints, conversion.factor, source.dither_state, min, max);
                return block;
            }
            const auto& floats = std::get<std::vector<float>>(block->samples);
            std::vector<std::int32_t> converted(floats.size());
            convert_samples(floats, converted, conversion.factor, source.dither_state, min, max);
            return SampleBlock{std::move(converted)};
        }
        case ConversionKind::FloatGain: {
            auto* floats = std::get_if<std::vector<float>>(&block->samples);
            SONDREL_ASSERT(floats != nullptr, "float gain only applies to float sources");
            for (float& s : *floats)
                s = static_cast<float>(static_cast<double>(s) * conversion.factor);
            return block;
        }
    }
    internal_assertion("a conversion kind is always known");
}

}  // namespace sondrel
