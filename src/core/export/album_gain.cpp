#include "core/export/album_gain.hpp"

#include <algorithm>
#include <cmath>

#include "core/audio/envelope.hpp"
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

void add_stretches(std::vector<Stretch>& all, std::size_t side, std::uint64_t from,
                   std::uint64_t to) {
    if (to <= from) return;
    while (to - from > kSampleStretchFrames) {
        all.push_back({side, from, from + kSampleStretchFrames});
        from += kSampleStretchFrames;
    }
    all.push_back({side, from, to});
}

// What is left to read of the album, and the peak of what the recordings' window peaks cover.
struct Measure {
    std::vector<Stretch> stretches;
    double known_peak = 0.0;
};

// The whole windows of [start, end) whose peaks the recording's analysis holds; none when the
// file is no longer the one analysed.
struct Windows {
    std::uint64_t first = 0;  // frame where the first whole window starts
    std::uint64_t end = 0;    // frame where the last whole window ends
    double peak = 0.0;
};

std::optional<Windows> covering_windows(const ReviewRecording& recording,
                                        const AudioFormat& on_disk, std::uint64_t start,
                                        std::uint64_t end) {
    const AudioFormat& format = recording.format;
    const std::vector<std::uint32_t>& peaks = recording.envelope.window_peaks;
    if (peaks.empty() || format.is_float || format.bits == 0 || format.bits > 32) return {};
    if (on_disk.frames != format.frames || on_disk.sample_rate != format.sample_rate ||
        on_disk.channels != format.channels || on_disk.bits != format.bits ||
        on_disk.is_float != format.is_float)
        return {};
    const std::uint64_t window = envelope_window_frames(format.sample_rate);
    if (peaks.size() > format.frames / window) return {};
    const std::uint64_t first = (start + window - 1) / window;
    const std::uint64_t last = std::min<std::uint64_t>(end / window, peaks.size());
    if (first >= last) return {};
    const std::uint32_t largest =
        *std::max_element(peaks.begin() + static_cast<std::ptrdiff_t>(first),
                          peaks.begin() + static_cast<std::ptrdiff_t>(last));
    return Windows{first * window, last * window,
                   static_cast<double>(largest) / std::ldexp(1.0, format.bits - 1)};
}

// The sample peak of a side is the largest of its stretches' peaks, so a side is cut into
// stretches that all workers measure, and two sides no longer leave the other cores idle. Where
// the recording's analysis holds the peaks of its windows, only the edges outside whole windows
// are read. The true-peak meter carries its running peak through a side, which it measures whole;
// so is a side that reaches past its recording's end, which fails as it would whole.
Measure plan_measure(const Analysis& analysis, PeakKind kind) {
    Measure measure;
    for (std::size_t index = 0; index < analysis.sides.size(); ++index) {
        const SideAnalysis& side = analysis.sides[index];
        SONDREL_ASSERT(side.recording < analysis.recordings.size(),
                       "a side lies on a loaded recording");
        const ReviewRecording& recording = analysis.recordings[side.recording];
        std::uint64_t end_frame = side.end_frame;
        if (auto hidden = side.audible_hidden_audio()) end_frame = hidden->end_frame;
        std::optional<AudioFormat> on_disk;
        if (kind == PeakKind::Sample && end_frame > side.start_frame) {
            auto reader = open_recording(recording.path);
            if (reader && end_frame <= (*reader)->format().frames) on_disk = (*reader)->format();
        }
        if (!on_disk) {
            measure.stretches.push_back({index, side.start_frame, end_frame});
            continue;
        }
        if (auto windows = covering_windows(recording, *on_disk, side.start_frame, end_frame)) {
            measure.known_peak = std::max(measure.known_peak, windows->peak);
            add_stretches(measure.stretches, index, side.start_frame, windows->first);
            add_stretches(measure.stretches, index, windows->end, end_frame);
        } else {
            add_stretches(measure.stretches, index, side.start_frame, end_frame);
        }
    }
    return measure;
}

}  // namespace

std::expected<std::optional<AlbumGain>, ExportError> measure_album_gain(const Analysis& analysis,
                                                                        PeakKind kind,
                                                                        ProgressSink& sink) {
    sink.report(Progress::Measuring{});
    PeakMeter meter = kind == PeakKind::True ? scan_true_peak : scan_sample_peak;
    const Measure measure = plan_measure(analysis, kind);
    const std::vector<Stretch>& parts = measure.stretches;
    std::vector<double> peaks(parts.size(), 0.0);
    auto measure_part = [&](std::size_t index) -> std::expected<void, ExportError> {
        const Stretch& part = parts[index];
        const SideAnalysis& side = analysis.sides[part.side];
        auto peak =
            meter(analysis.recordings[side.recording].path, part.start_frame, part.end_frame);
        if (!peak) return std::unexpected(ExportError::audio(peak.error()));
        peaks[index] = *peak;  // each index has one writer
        return {};
    };
    // Stretches lie in side order, so the failure of the lowest stretch is the lowest side's.
    std::vector<std::pair<std::size_t, ExportError>> errors;
    std::uint64_t frames = 0;
    for (const Stretch& part : parts) frames += part.end_frame - part.start_frame;
    if (kind == PeakKind::Sample && frames <= kSampleStretchFrames) {
        // Only window edges (or short sides) are left: reading them here takes less time than
        // starting the workers would.
        for (std::size_t index = 0; index < parts.size() && errors.empty(); ++index) {
            if (sink.cancelled()) {
                errors.emplace_back(index, ExportError::cancelled());
            } else if (auto done = measure_part(index); !done) {
                errors.emplace_back(index, std::move(done).error());
            }
        }
    } else {
        errors = run_workers(parts.size(), sink, measure_part);
    }
    if (!errors.empty()) return std::unexpected(std::move(errors.front().second));
    std::vector<double> all = std::move(peaks);
    all.push_back(measure.known_peak);
    return album_gain(album_peak(all));
}

}  // namespace sondrel
