/*
 * Reduces audio to one minimum and maximum per column, from decoded samples, cached buckets or
 * window levels. PeakCache::read sends a range longer than its span straight to peaks_of_range,
 * which decodes it and hands the samples to bucket_peaks. A shorter range is served from a cached
 * stretch of fine buckets, which rebucket_peaks merges into columns; when the range leaves that
 * stretch, a new one is decoded around it first. level_columns stands apart and draws symmetric
 * bars from levels in dB.
 */
#include "core/audio/peaks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/decode.hpp"
#include "core/audio/reader.hpp"
#include "core/util/numeric.hpp"
#include "core/util/try.hpp"

namespace sondrel {
namespace {

// floor(i * length / columns) and ceil(i * length / columns) without overflow.
std::uint64_t floor_part(std::uint64_t i, std::uint64_t length, std::uint64_t columns) {
    // `columns` must not be 0. With 10 frames in 4 columns, column 1 starts at floor(2.5) = 2 and,
    // by ceil_part, ends at 5, so neighbouring columns may share a frame.
    return static_cast<std::uint64_t>(Uint128{i} * length / columns);
}
std::uint64_t ceil_part(std::uint64_t i, std::uint64_t length, std::uint64_t columns) {
    return static_cast<std::uint64_t>((Uint128{i} * length + columns - 1) / columns);
}

// Dividing first avoids the overflow that a + b - 1 could bring.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Min and max of the values, NaN passed over (it compares false). Stays (+inf, -inf) when there is
// nothing but NaN, which `pair_or_blank` turns into a blank column.
struct MinMax {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();

    void add(std::span<const float> values) {
        float lo = min;
        float hi = max;
        for (float x : values) {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        min = lo;
        max = hi;
    }
    PeakPair pair_or_blank() const { return min <= max ? PeakPair{min, max} : PeakPair{}; }
};

}  // namespace

std::vector<PeakPair> bucket_peaks(std::span<const float> samples, std::uint16_t channels,
                                   std::uint64_t decoded_frames, std::uint64_t range_frames,
                                   std::size_t columns) {
    const std::uint64_t width = std::max<std::uint16_t>(channels, 1);
    std::vector<PeakPair> pairs(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::uint64_t a = std::min(floor_part(i, range_frames, columns), decoded_frames);
        // The ceiling already lies past the floor unless the range is empty, the one case that
        // needs a + 1. Clamping to decoded_frames leaves a >= b for columns beyond the audio,
        // which stay blank.
        const std::uint64_t b =
            std::min(std::max(ceil_part(i + 1, range_frames, columns), a + 1), decoded_frames);
        if (a >= b || samples.size() / width < b) continue;
        MinMax peaks;
        // Samples are interleaved, so frame a begins at a * width and all channels merge into one
        // pair.
        peaks.add(samples.subspan(a * width, (b - a) * width));
        pairs[i] = peaks.pair_or_blank();
    }
    return pairs;
}

std::expected<std::vector<PeakPair>, AudioError> peaks_of_range(const std::filesystem::path& path,
                                                                std::uint64_t from,
                                                                std::uint64_t to,
                                                                std::size_t columns) {
    DecodedAudio decoded = SONDREL_TRY(decode_range(path, from, to));
    const std::uint64_t channels = std::max<std::uint16_t>(decoded.format.channels, 1);
    // Columns are laid over the range asked for, not over what was decoded, so a range running
    // past the end keeps its scale.
    const std::uint64_t range = to > from ? to - from : 0;
    return bucket_peaks(decoded.samples, decoded.format.channels, decoded.samples.size() / channels,
                        range, columns);
}

std::vector<PeakPair> rebucket_peaks(std::span<const PeakPair> cached, std::uint64_t start,
                                     std::uint64_t bucket_frames, std::uint64_t valid_buckets,
                                     std::uint64_t from, std::uint64_t to, std::size_t columns) {
    const std::uint64_t bucket = std::max<std::uint64_t>(bucket_frames, 1);
    const std::uint64_t length = to > from ? to - from : 0;
    const std::uint64_t usable = std::min<std::uint64_t>(valid_buckets, cached.size());
    std::vector<PeakPair> pairs(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::uint64_t a = from + floor_part(i, length, columns);
        // For an empty range, a + 1 gives every column the single frame at `from`.
        const std::uint64_t b = std::max(from + ceil_part(i + 1, length, columns), a + 1);
        // The first bucket is rounded down and the end up, so a bucket partly under the column
        // counts whole: with start 0 and buckets of 100 frames, frames [250, 420) take buckets 2
        // to 4.
        const std::uint64_t j0 = std::min((a > start ? a - start : 0) / bucket, valid_buckets);
        const std::uint64_t j1 =
            std::min(std::max(ceil_div(b > start ? b - start : 0, bucket), j0 + 1), usable);
        if (j0 >= j1) continue;
        MinMax peaks;
        for (std::uint64_t j = j0; j < j1; ++j) {
            const PeakPair& p = cached[j];
            peaks.min = p.min < peaks.min ? p.min : peaks.min;
            peaks.max = p.max > peaks.max ? p.max : peaks.max;
        }
        pairs[i] = peaks.pair_or_blank();
    }
    return pairs;
}

std::vector<PeakPair> level_columns(std::span<const float> levels, double window_frames,
                                    std::uint64_t from, std::uint64_t to, std::size_t columns,
                                    float top_db) {
    const std::uint64_t divisor = std::max<std::size_t>(columns, 1);
    const std::uint64_t length = to > from ? to - from : 0;
    const std::uint64_t n = levels.size();
    std::vector<PeakPair> pairs(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::uint64_t first = from + floor_part(i, length, divisor);
        const std::uint64_t end = from + floor_part(i + 1, length, divisor);
        // Windows partly under the column count too: at 480 frames a window, frames [1000, 1500)
        // take windows 2 and 3.
        const auto w0 = saturate_cast<std::uint64_t>(static_cast<double>(first) / window_frames);
        const auto w1 =
            saturate_cast<std::uint64_t>(std::ceil(static_cast<double>(end) / window_frames));
        const std::uint64_t lo = std::min(w0, n);
        const std::uint64_t hi = std::min(std::max(w1, w0), n);
        float height = 0.0F;
        if (lo < hi) {
            float loudest = -std::numeric_limits<float>::infinity();
            for (std::uint64_t w = lo; w < hi; ++w)
                loudest = levels[w] > loudest ? levels[w] : loudest;
            height = std::max(-60.0F, loudest) + 60.0F;
        }
        // Heights count from -60 dB: with top_db at 0, a level of -30 gives 30 / 60 = 0.5. A
        // top_db of -60 can make this 0 / 0, and std::clamp would let the NaN through.
        float v = height / (top_db + 60.0F);
        v = std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F);
        pairs[i] = {-v, v};
    }
    return pairs;
}

std::expected<PeakCache, AudioError> PeakCache::open(const std::filesystem::path& path,
                                                     std::uint64_t span_frames) {
    std::unique_ptr<AudioReader> reader = SONDREL_TRY(open_recording(path));
    const AudioFormat format = reader->format();
    // A bucket lasts about half a millisecond, 24 frames at 48000 Hz. Rates under 4000 Hz get
    // single frames, so the size is never 0 where it divides.
    const std::uint64_t per_bucket = format.sample_rate / 2000;
    return PeakCache(path, format.frames, per_bucket >= 2 ? per_bucket : 1, span_frames);
}

std::expected<std::vector<PeakPair>, AudioError> PeakCache::read(std::uint64_t from,
                                                                 std::uint64_t to,
                                                                 std::size_t columns) {
    // A reversed range has no audio under it; it must not wrap into a huge one.
    if (to < from) return std::vector<PeakPair>(columns);
    const std::uint64_t length = to - from;
    if (length > m_span) return peaks_of_range(m_path, from, to, columns);

    const bool covered = m_peaks && from >= m_start &&
                         Uint128{m_start} + Uint128{m_bucket_frames} * m_peaks->size() >= to;
    if (!covered) {
        // The extra bucket makes up for rounding the start down. With a span of 1000 and buckets
        // of 24, the range [2010, 3010) starts at 1992; 42 buckets would end at 3000, 43 reach
        // 3024.
        const std::uint64_t buckets = ceil_div(m_span, m_bucket_frames) + 1;
        // Centring the stretch leaves room on both sides of a short range, so small moves either
        // way need no new decoding.
        const std::uint64_t middle = from + length / 2;
        std::uint64_t start = middle > m_span / 2 ? middle - m_span / 2 : 0;
        // Starting on a multiple of the bucket size keeps bucket edges on the same frames
        // whichever range caused the decoding.
        start -= start % m_bucket_frames;
        const std::uint64_t end = static_cast<std::uint64_t>(
            std::min<Uint128>(Uint128{start} + Uint128{m_bucket_frames} * buckets,
                              std::numeric_limits<std::uint64_t>::max()));
        // Unless the end was clamped, each column here is exactly one bucket. The members change
        // only after decoding succeeds, so a failure leaves the old start and peaks matching each
        // other.
        std::vector<PeakPair> pairs = SONDREL_TRY(peaks_of_range(m_path, start, end, buckets));
        m_start = start;
        m_peaks = std::move(pairs);
    }

    // Buckets that begin at or after the recording's end are left out, or their blank pairs would
    // be merged into the last columns.
    const std::uint64_t valid =
        m_frames >= m_start ? ceil_div(m_frames - m_start, m_bucket_frames) : 0;
    return rebucket_peaks(*m_peaks, m_start, m_bucket_frames, valid, from, to, columns);
}

}  // namespace sondrel
