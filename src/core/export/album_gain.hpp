#pragma once
// Album-peak normalisation: one gain for every track, so that the loudest point of the album lands
// at -1 dBFS (sample peak) or -1 dBTP (true peak).

#include <expected>
#include <optional>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/export/export_error.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

inline constexpr double kTargetPeakDb = -1.0;

struct AlbumGain {
    double gain_db = 0.0;  // unrounded
    double factor = 1.0;   // 10^(gain_db / 20)
    bool operator==(const AlbumGain&) const = default;
};

enum class PeakKind { Sample, True };

// The gain that brings `album_peak` (linear, full scale 1) to the target; none for silence or when
// the album already peaks within 0.005 dB of it.
std::optional<AlbumGain> album_gain(double album_peak);

// The largest of the side peaks; NaN peaks are ignored.
double album_peak(const std::vector<double>& side_peaks);

// Reports `Measuring`, measures every side of the analysis (audible hidden audio included) on the
// export's workers and returns the album's gain. Read errors and cancelling end it.
std::expected<std::optional<AlbumGain>, ExportError> measure_album_gain(const Analysis& analysis,
                                                                        PeakKind kind,
                                                                        ProgressSink& sink);

}  // namespace sondrel
