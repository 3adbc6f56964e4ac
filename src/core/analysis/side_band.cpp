#include "core/analysis/side_band.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "core/audio/reader.hpp"
#include "core/util/try.hpp"

namespace sondrel {

namespace {

// The windows of `span` that no stretch of `band` holds (its stretches in window order), in runs.
void add_unheld(const BandLevels& band, WindowSpan span, std::vector<WindowSpan>& out) {
    std::size_t at = span.from;
    for (const BandStretch& stretch : band.stretches) {
        const std::size_t end = stretch.first + stretch.levels.size();
        if (end <= at) continue;
        if (stretch.first >= span.to) break;
        if (stretch.first > at) out.push_back({at, stretch.first});
        at = end;
        if (at >= span.to) return;
    }
    if (at < span.to) out.push_back({at, span.to});
}

}  // namespace

std::expected<BandLevels, AudioError> side_band_levels(const std::filesystem::path& path,
                                                       const FileAnalysis& analysis,
                                                       const Envelope& side_envelope,
                                                       std::span<const Gap> gaps,
                                                       std::size_t first_window) {
    // Only what the recording lacks is read: the levels it holds have the last word anyway.
    std::vector<WindowSpan> missed;
    for (const WindowSpan& span : gap_end_spans(side_envelope, gaps)) {
        add_unheld(analysis.band, {span.from + first_window, span.to + first_window}, missed);
    }
    if (missed.empty()) return BandLevels{};
    std::unique_ptr<AudioReader> reader = SONDREL_TRY(open_recording(path));
    if (reader->format() != analysis.format) {
        return std::unexpected(AudioError::damaged(path, "changed since it was loaded"));
    }
    const BandLevels added = SONDREL_TRY(measure_band_levels(
        *reader, std::move(missed), envelope_window_frames(analysis.format.sample_rate)));
    return joined_band_levels(analysis.band, added);
}

}  // namespace sondrel
