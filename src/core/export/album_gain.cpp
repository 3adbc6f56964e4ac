#include "core/export/album_gain.hpp"

#include <cmath>

#include "core/audio/reader.hpp"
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

namespace {

// A stretch of one side's frames, measured on its own.
struct Stretch {
    std::size_t side = 0;
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 0;
};

// About 24 seconds at 44.1 kHz: a side gives every worker several stretches.
constexpr std::uint64_t kSampleStretchFrames = std::uint64_t{1} << 20;

// The sample peak of a side is the largest of its stretches' peaks, so a side is cut into
// stretches that all workers measure, and two sides no longer leave the other cores idle. The
// true-peak meter carries its running peak through a side, which it measures whole; so is a side
// that reaches past its recording's end, which fails as it would whole.
std::vector<Stretch> stretches(const Analysis& analysis, PeakKind kind) {
    std::vector<Stretch> all;
    for (std::size_t index = 0; index < analysis.sides.size(); ++index) {
        const SideAnalysis& side = analysis.sides[index];
        SONDREL_ASSERT(side.recording < analysis.recordings.size(),
                       "a side lies on a loaded recording");
        std::uint64_t end_frame = side.end_frame;
        if (auto hidden = side.audible_hidden_audio()) end_frame = hidden->end_frame;
        bool cut = kind == PeakKind::Sample && end_frame > side.start_frame;
        if (cut) {
            auto reader = open_recording(analysis.recordings[side.recording].path);
            cut = reader && end_frame <= (*reader)->format().frames;
        }
        std::uint64_t from = side.start_frame;
        while (cut && end_frame - from > kSampleStretchFrames) {
            all.push_back({index, from, from + kSampleStretchFrames});
            from += kSampleStretchFrames;
        }
        all.push_back({index, from, end_frame});
    }
    return all;
}

}  // namespace

std::expected<std::optional<AlbumGain>, ExportError> measure_album_gain(const Analysis& analysis,
                                                                        PeakKind kind,
                                                                        ProgressSink& sink) {
    sink.report(Progress::Measuring{});
    PeakMeter meter = kind == PeakKind::True ? scan_true_peak : scan_sample_peak;
    const std::vector<Stretch> parts = stretches(analysis, kind);
    std::vector<double> peaks(parts.size(), 0.0);
    // Stretches lie in side order, so the failure of the lowest stretch is the lowest side's.
    auto errors = run_workers(
        parts.size(), sink, [&](std::size_t index) -> std::expected<void, ExportError> {
            const Stretch& part = parts[index];
            const SideAnalysis& side = analysis.sides[part.side];
            auto peak =
                meter(analysis.recordings[side.recording].path, part.start_frame, part.end_frame);
            if (!peak) return std::unexpected(ExportError::audio(peak.error()));
            peaks[index] = *peak;  // each index has one writer
            return {};
        });
    if (!errors.empty()) return std::unexpected(std::move(errors.front().second));
    return album_gain(album_peak(peaks));
}

}  // namespace sondrel
