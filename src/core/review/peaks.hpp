#pragma once
// Exact peaks for the review's waveform when zoomed in: the reader that keeps one peak cache per
// recording, and the entry the session keeps of its last answer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/peaks.hpp"

namespace sondrel {

// (recording index, from frame, to frame, columns) -> one (min, max) pair per column, or none when
// the recording cannot be read. Callable from a shared reference; its state has its own lock.
using PeakReader = std::function<std::optional<std::vector<PeakPair>>(
    std::size_t recording, std::uint64_t from_frame, std::uint64_t to_frame, std::size_t columns)>;

// The session's last exact-peak answer, kept also when it was none.
struct PeakCacheEntry {
    std::size_t recording = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::size_t columns = 0;
    std::optional<std::vector<PeakPair>> peaks;
};

// Pairs the i-th file with the i-th recording; each keeps 30 s of peaks around its last request. A
// recording that fails to open is not tried again.
PeakReader make_peak_reader(std::span<const std::filesystem::path> files,
                            std::span<const ReviewRecording> recordings);

}  // namespace sondrel
