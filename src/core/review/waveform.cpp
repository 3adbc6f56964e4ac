/*
 * Turns a stretch of a recording into drawable columns by one of two paths. Given exact peaks, it
 * scales them logarithmically against the recording's own peak; otherwise it lets level_columns
 * condense the stored envelope. Flags are computed separately from the same frame range, so bars
 * and flags line up only when both calls get the same range and column count.
 */
#include "core/review/waveform.hpp"

#include <algorithm>
#include <cmath>

#include "core/util/numeric.hpp"

namespace sondrel {
namespace {

constexpr float kFloorDb = -60.0f;

// Column k's first frame: from + length × k / count, without overflow for long recordings.
std::uint64_t column_edge(std::uint64_t from, std::uint64_t length, std::size_t k,
                          std::size_t count) {
    // With from 100, length 10 and count 4 the edges are 100, 102, 105, 107 and 110. Edge k + 1 of
    // one column is the first frame of the next, so no frame is lost or shared.
    return from + static_cast<std::uint64_t>(static_cast<Uint128>(length) * k / count);
}

float exact_height(float amplitude, float reference_db) {
    // With a reference of -6 dB, an amplitude at -33 dB gives 27 / 54 = 0.5. The amplitude must be
    // above zero for the logarithm, and the reference above the floor for the division.
    float height = (20.0f * std::log10(amplitude) - kFloorDb) / (reference_db - kFloorDb);
    return std::clamp(height, 0.0f, 1.0f);
}

std::vector<WaveColumn> exact_columns(const ReviewRecording& recording,
                                      std::span<const PeakPair> peaks) {
    float peak = static_cast<float>(recording.envelope.peak);
    // A silent recording has no logarithm, so it takes the floor as its reference. That makes
    // `scaled` false and every column flat.
    float reference_db = peak > std::ldexp(1.0f, -150) ? 20.0f * std::log10(peak) : kFloorDb;
    bool scaled = reference_db > kFloorDb;
    std::vector<WaveColumn> columns;
    columns.reserve(peaks.size());
    for (const PeakPair& pair : peaks) {
        WaveColumn column{-0.0f, 0.0f};
        if (scaled && pair.max > 0.0f) column.top = exact_height(pair.max, reference_db);
        if (scaled && pair.min < 0.0f) column.bottom = -exact_height(-pair.min, reference_db);
        columns.push_back(column);
    }
    return columns;
}

std::vector<WaveColumn> envelope_columns(const ReviewRecording& recording, std::uint64_t from,
                                         std::uint64_t to, std::size_t count) {
    const Envelope& envelope = recording.envelope;
    double window_frames = std::max(recording.format.sample_rate * envelope.hop_secs, 1.0);
    // Starting one decibel above the floor keeps the reference at -59 or higher, even for an empty
    // or very quiet envelope.
    float loudest = -59.0f;
    for (float level : envelope.levels) {
        if (level > loudest) loudest = level;  // NaN compares false and is skipped
    }
    std::vector<PeakPair> pairs =
        level_columns(envelope.levels, window_frames, from, to, count, loudest);
    std::vector<WaveColumn> columns;
    columns.reserve(pairs.size());
    for (const PeakPair& pair : pairs) columns.push_back(WaveColumn{pair.min, pair.max});
    return columns;
}

}  // namespace

std::vector<WaveColumn> waveform_columns(const ReviewRecording& recording, std::uint64_t from,
                                         std::uint64_t to, std::size_t columns,
                                         std::optional<std::span<const PeakPair>> exact_peaks) {
    // The pairs alone set the number of columns here; `columns` is ignored, and an empty span
    // gives an empty result.
    if (exact_peaks) return exact_columns(recording, *exact_peaks);
    if (columns == 0) return {};
    return envelope_columns(recording, from, to, columns);
}

std::vector<std::uint8_t> waveform_flags(const ReviewRecording& recording, const SideState& side,
                                         std::uint64_t from, std::uint64_t to,
                                         std::size_t columns) {
    std::vector<std::uint8_t> flags(columns, 0);
    // A reversed range counts as empty, which avoids unsigned wraparound; all edges then equal
    // `from`.
    std::uint64_t length = to > from ? to - from : 0;
    double rate = recording.format.sample_rate;
    const std::vector<Gap>& gaps = recording.gaps;
    // Column middles only move forward and the gaps are in time order, so one pointer walks both.
    std::size_t gap = 0;
    std::uint64_t c0 = from;
    for (std::size_t k = 0; k < columns; ++k) {
        std::uint64_t c1 = column_edge(from, length, k + 1, columns);
        double middle = (static_cast<double>(c0) + static_cast<double>(c1)) / 2.0 / rate;
        while (gap < gaps.size() && gaps[gap].end <= middle) ++gap;
        std::uint8_t flag = 0;
        // Gaps are half-open in seconds: for a gap from 1.0 to 2.0, a middle at 1.0 is inside,
        // while one at 2.0 has already moved the pointer on.
        if (gap < gaps.size() && gaps[gap].start <= middle) flag |= kColumnInGap;
        if (c1 <= side.start || c0 >= side.end) flag |= kColumnOutsideSide;
        flags[k] = flag;
        c0 = c1;
    }
    return flags;
}

}  // namespace sondrel
