/*
 * Opens the recording once, turns each asked stretch from seconds into frames and writes the
 * measured treble back into the same stretch. The result is all or nothing: one failed measurement
 * drops what was already filled in.
 */
#include "core/analysis/side_applause.hpp"

#include <memory>

#include "core/analysis/analysis.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/treble.hpp"

namespace sondrel {

std::vector<ApplauseAround> hear_applause(const std::filesystem::path* path,
                                          const AudioFormat& format,
                                          std::vector<ApplauseAround> asked) {
    if (path == nullptr || asked.empty()) return {};
    auto opened = open_recording(*path);
    // The frame spans below are computed from `format`, so they fit the opened file only while the
    // two agree.
    if (!opened || (*opened)->format() != format) return {};
    AudioReader& reader = **opened;
    for (ApplauseAround& around : asked) {
        std::vector<FrameSpan> spans;
        for (const TrebleStretch& stretch : around.stretches) {
            spans.push_back(
                {secs_to_frame(stretch.span.start_secs, format.sample_rate, format.frames),
                 secs_to_frame(stretch.span.end_secs, format.sample_rate, format.frames)});
        }
        const auto trebles = measure_treble(reader, spans);
        if (!trebles) return {};
        // Measurements are matched to stretches by position, so `spans` must keep their order.
        for (std::size_t k = 0; k < spans.size(); ++k) around.stretches[k].treble = (*trebles)[k];
    }
    return asked;
}

}  // namespace sondrel
