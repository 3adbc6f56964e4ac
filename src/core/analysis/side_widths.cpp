/*
 * Measures stereo width only where the gaps need it: the windows the gaps reach are cut down to
 * the file's width spans, and just those are read from the reopened recording. The spans count in
 * envelope windows, so the measurement must use the envelope's own window length.
 */
#include "core/analysis/side_widths.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "core/audio/envelope.hpp"
#include "core/audio/reader.hpp"
#include "core/split/gap_widths.hpp"
#include "core/util/try.hpp"

namespace sondrel {

std::expected<StereoWidths, AudioError> measure_side_widths(const std::filesystem::path& path,
                                                            const FileAnalysis& analysis,
                                                            std::span<const Gap> gaps,
                                                            std::size_t first_window) {
    std::vector<WindowSpan> spans = spans_reaching(
        analysis.width_spans, gap_width_reach(gaps, analysis.envelope.hop_secs, first_window));
    // With nothing to measure the file is not opened, so even an unreadable recording succeeds
    // here.
    if (spans.empty()) return StereoWidths{};
    std::unique_ptr<AudioReader> reader = SONDREL_TRY(open_recording(path));
    if (reader->format() != analysis.format) {
        return std::unexpected(AudioError::damaged(path, "changed since it was loaded"));
    }
    return measure_stereo_widths(*reader, std::move(spans),
                                 envelope_window_frames(analysis.format.sample_rate));
}

}  // namespace sondrel
