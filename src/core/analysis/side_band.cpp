#include "core/analysis/side_band.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "core/audio/reader.hpp"
#include "core/util/try.hpp"

namespace sondrel {

std::expected<BandLevels, AudioError> side_band_levels(const std::filesystem::path& path,
                                                       const FileAnalysis& analysis,
                                                       const Envelope& side_envelope,
                                                       std::span<const Gap> gaps,
                                                       std::size_t first_window) {
    const BandView recording{&analysis.band, first_window};
    std::vector<WindowSpan> missed;
    for (const WindowSpan& span : gap_end_spans(side_envelope, gaps)) {
        if (!recording.holds(span)) {
            missed.push_back({span.from + first_window, span.to + first_window});
        }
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
