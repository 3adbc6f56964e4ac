#pragma once
// Waveform columns: exact min/max peaks read from the audio (with a cache around the last request),
// and bar heights from the level envelope.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/audio/audio_error.hpp"

namespace sondrel {

// The smallest and largest sample under one column; (0, 0) for a column with no samples.
struct PeakPair {
    float min = 0.0F;
    float max = 0.0F;

    bool operator==(const PeakPair&) const = default;
};

// Exact peaks of frames [from, to) of the file in `columns` (>= 1) columns; columns beyond the end
// of the file read (0, 0).
std::expected<std::vector<PeakPair>, AudioError> peaks_of_range(const std::filesystem::path& path,
                                                                std::uint64_t from,
                                                                std::uint64_t to,
                                                                std::size_t columns);

// The column rule of peaks_of_range over decoded interleaved samples: `decoded_frames` frames were
// decoded of a range `range_frames` long. NaN samples are skipped; a column of only NaN reads (0,
// 0).
std::vector<PeakPair> bucket_peaks(std::span<const float> samples, std::uint16_t channels,
                                   std::uint64_t decoded_frames, std::uint64_t range_frames,
                                   std::size_t columns);

// Columns of frames [from, to) combined from cached bucket pairs that start at frame `start`, each
// `bucket_frames` long; only the first `valid_buckets` hold audio. A column narrower than a bucket
// takes the whole bucket.
std::vector<PeakPair> rebucket_peaks(std::span<const PeakPair> cached, std::uint64_t start,
                                     std::uint64_t bucket_frames, std::uint64_t valid_buckets,
                                     std::uint64_t from, std::uint64_t to, std::size_t columns);

// Bar heights (-v, v), v in [0, 1], of frames [from, to) from envelope levels with windows of
// `window_frames` frames: the loudest level under a column above -60 dB, relative to `top_db`
// (NaN levels are skipped; a NaN height reads 0).
std::vector<PeakPair> level_columns(std::span<const float> levels, double window_frames,
                                    std::uint64_t from, std::uint64_t to, std::size_t columns,
                                    float top_db);

// One recording's half-millisecond peaks around the last request, so that scrolling and zooming
// inside that stretch does not read the file again. No locking of its own.
class PeakCache {
public:
    // Opens the file only to learn its frame count and rate. `span_frames` is the longest request
    // answered from the cache.
    static std::expected<PeakCache, AudioError> open(const std::filesystem::path& path,
                                                     std::uint64_t span_frames);

    // Peaks of frames [from, to) in `columns` (>= 1) columns. Requests longer than the span are
    // read exactly and leave the cache alone; a failed refill keeps the old cached stretch. A
    // request with to < from reads blank columns.
    std::expected<std::vector<PeakPair>, AudioError> read(std::uint64_t from, std::uint64_t to,
                                                          std::size_t columns);

    const std::filesystem::path& path() const { return m_path; }
    std::uint64_t start() const { return m_start; }
    const std::optional<std::vector<PeakPair>>& peaks() const { return m_peaks; }
    std::uint64_t frames() const { return m_frames; }
    std::uint64_t bucket_frames() const { return m_bucket_frames; }
    std::uint64_t span() const { return m_span; }

private:
    PeakCache(std::filesystem::path path, std::uint64_t frames, std::uint64_t bucket_frames,
              std::uint64_t span)
        : m_path(std::move(path)), m_frames(frames), m_bucket_frames(bucket_frames), m_span(span) {}

    std::filesystem::path m_path;
    std::uint64_t m_start = 0;  // a multiple of m_bucket_frames
    std::optional<std::vector<PeakPair>> m_peaks;
    std::uint64_t m_frames = 0;
    std::uint64_t m_bucket_frames = 1;
    std::uint64_t m_span = 0;
};

}  // namespace sondrel
