#include "core/export/dither.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace sondrel {
namespace {

using JumpMatrix = std::array<std::uint64_t, 64>;  // column j: the image of bit j

std::uint64_t apply(const JumpMatrix& matrix, std::uint64_t v) {
    std::uint64_t result = 0;
    for (unsigned j = 0; j < 64; ++j) result ^= matrix[j] & (0 - ((v >> j) & 1));
    return result;
}

// A step is linear over GF(2), so n steps are the n-th power of its 64 × 64 bit matrix; the
// powers 2^k are built once and combined by the bits of n. This lets a block be dithered as
// several independent streams whose noise is, sample for sample, the one a single pass would give.
class DitherJump {
public:
    DitherJump() {
        for (unsigned j = 0; j < 64; ++j) m_powers[0][j] = dither_step(std::uint64_t{1} << j);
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

    // The matrix of `steps` steps: one product per jump, however many bits `steps` has.
    JumpMatrix matrix(std::uint64_t steps) const {
        JumpMatrix matrix;
        for (unsigned j = 0; j < 64; ++j) matrix[j] = jump(std::uint64_t{1} << j, steps);
        return matrix;
    }

private:
    std::array<JumpMatrix, 64> m_powers{};
};

const DitherJump& dither_jumps() {
    static const DitherJump jumps;
    return jumps;
}

inline std::uint64_t next_output(std::uint64_t& state) {
    state = dither_step(state);
    return state * kDitherMultiplier;
}

inline double uniform_half(std::uint64_t output) {
    return static_cast<double>(output >> 11) * 0x1p-53 - 0.5;
}

// std::round (halves away from zero) without a library call; whole values, infinities and NaN
// pass unchanged.
inline double round_half_away(double v) {
    if (!(std::fabs(v) < 0x1p52)) return v;
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    const double d = v - t;
    return t + static_cast<double>(d >= 0.5) - static_cast<double>(d <= -0.5);
}

inline double sample_value(std::int32_t x) {
    return static_cast<double>(x);
}
inline double sample_value(float x) {
    return static_cast<double>(x);
}
inline double sample_value(Le16 x) {
    return static_cast<double>(static_cast<std::int16_t>(x.bytes[0] | x.bytes[1] << 8));
}

template <typename Sample>
inline std::int32_t convert_one(Sample x, std::uint64_t& state, const DitherRange& range) {
    const double u1 = uniform_half(next_output(state));
    const double u2 = uniform_half(next_output(state));
    const double v = (u2 + u1) + range.factor * sample_value(x);
    double r = round_half_away(v);
    r = r < range.min ? range.min : r;
    r = r > range.max ? range.max : r;
    return r == r ? static_cast<std::int32_t>(r) : 0;  // NaN fails every comparison
}

// The generator's steps depend on each other, so one stream waits on every step; four streams
// over four quarters of the block, each started where a single pass would be, keep the processor
// busy. Each sample takes two steps.
template <typename Sample>
void portable_block(const Sample* in, std::int32_t* out, std::size_t n, const DitherRange& range,
                    std::uint64_t& dither_state) {
    constexpr std::size_t kStreams = 4;
    const std::size_t quarter = n / kStreams;
    std::uint64_t state = dither_state;
    std::size_t done = 0;
    if (quarter >= 256) {
        std::uint64_t states[kStreams];
        states[0] = state;
        for (std::size_t k = 1; k < kStreams; ++k)
            states[k] = dither_jump(states[k - 1], 2 * quarter);
        for (std::size_t j = 0; j < quarter; ++j) {
            for (std::size_t k = 0; k < kStreams; ++k) {
                const std::size_t i = k * quarter + j;
                out[i] = convert_one(in[i], states[k], range);
            }
        }
        state = states[kStreams - 1];
        done = kStreams * quarter;
    }
    for (std::size_t i = done; i < n; ++i) out[i] = convert_one(in[i], state, range);
    dither_state = state;
}

// The vector kernel takes the whole stretches; the few samples after them go the portable way, as
// does a factor that is not finite, which only the portable conversion handles. Stretches a whole
// number of kilobytes apart would put every stream's samples in the same cache sets, so such a
// length is made one step shorter.
template <typename Sample, typename Kernel>
void dither_block(const Sample* in, std::int32_t* out, std::size_t n, const DitherRange& range,
                  std::uint64_t& state, KernelPath path, Kernel avx2_kernel, Kernel avx512_kernel) {
    static const bool avx512 = avx512_dither_available();
    const std::size_t streams = avx512 ? kAvx512DitherStreams : kAvx2DitherStreams;
    std::size_t length = (n / streams) & ~std::size_t{3};
    if (length % 256 == 0 && length > 4) length -= 4;
    if (path != KernelPath::Avx2 || length < 64 || !std::isfinite(range.factor)) {
        portable_block(in, out, n, range, state);
        return;
    }
    // Each stream starts the same number of steps after the one before, and blocks mostly have one
    // length: that jump is kept, as one matrix, per thread.
    struct StreamJump {
        std::uint64_t steps = 0;
        JumpMatrix matrix{};
    };
    thread_local StreamJump stream_jump;
    if (stream_jump.steps != 2 * length)
        stream_jump = {2 * length, dither_jumps().matrix(2 * length)};
    std::uint64_t states[std::max(kAvx2DitherStreams, kAvx512DitherStreams)];
    states[0] = state;
    for (std::size_t k = 1; k < streams; ++k) states[k] = apply(stream_jump.matrix, states[k - 1]);
    (avx512 ? avx512_kernel : avx2_kernel)(in, out, length, range, states);
    const std::size_t done = streams * length;
    portable_block(in + done, out + done, n - done, range, states[streams - 1]);
    state = states[streams - 1];
}

}  // namespace

std::uint64_t dither_jump(std::uint64_t state, std::uint64_t steps) {
    return dither_jumps().jump(state, steps);
}

void dither_le16(const Le16* in, std::int32_t* out, std::size_t count, DitherRange range,
                 std::uint64_t& state, KernelPath path) {
    dither_block(in, out, count, range, state, path, avx2_dither_le16, avx512_dither_le16);
}

void dither_ints(const std::int32_t* in, std::int32_t* out, std::size_t count, DitherRange range,
                 std::uint64_t& state, KernelPath path) {
    dither_block(in, out, count, range, state, path, avx2_dither_ints, avx512_dither_ints);
}

void dither_floats(const float* in, std::int32_t* out, std::size_t count, DitherRange range,
                   std::uint64_t& state, KernelPath path) {
    dither_block(in, out, count, range, state, path, avx2_dither_floats, avx512_dither_floats);
}

}  // namespace sondrel
