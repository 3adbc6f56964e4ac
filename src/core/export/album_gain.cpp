#include "core/export/album_gain.hpp"

#include <cmath>

#include "core/export/export_workers.hpp"
#include "core/export/peak_meters.hpp"
#include "core/util/assert.hpp"
#include "core/util/numeric.hpp"

namespace sondrel {

std::optional<AlbumGain> album_gain(double album_peak) {
    if (!(album_peak > 0.0)) return std::nullopt;
    double gain_db = -20.0 * std::log10(album_peak) + kTargetPeakDb;
    if (round_half_away(gain_db * 100.0) == 0.0) return std::nullopt;
    return AlbumGain{gain_db, std::pow(10.0, gain_db / 20.0)};
}

double album_peak(const std::vector<double>& side_peaks) {
    double peak = 0.0;
    for (double p : side_peaks) {
        if (p > peak) peak = p;  // NaN never compares greater
    }
    return peak;
}

std::expected<std::optional<AlbumGain>, ExportError> measure_album_gain(const Analysis& analysis,
                                                                        PeakKind kind,
                                                                        ProgressSink& sink) {
    sink.report(Progress::Measuring{});
    PeakMeter meter = kind == PeakKind::True ? scan_true_peak : scan_sample_peak;
    std::vector<double> peaks(analysis.sides.size(), 0.0);
    auto errors = run_workers(
        analysis.sides.size(), sink, [&](std::size_t index) -> std::expected<void, ExportError> {
            const SideAnalysis& side = analysis.sides[index];
            SONDREL_ASSERT(side.recording < analysis.recordings.size(),
                           "a side lies on a loaded recording");
            std::uint64_t end_frame = side.end_frame;
            if (auto hidden = side.audible_hidden_audio()) end_frame = hidden->end_frame;
            auto peak =
                meter(analysis.recordings[side.recording].path, side.start_frame, end_frame);
            if (!peak) return std::unexpected(ExportError::audio(peak.error()));
            peaks[index] = *peak;  // each index has one writer
            return {};
        });
    if (!errors.empty()) return std::unexpected(std::move(errors.front().second));
    return album_gain(album_peak(peaks));
}

}  // namespace sondrel
