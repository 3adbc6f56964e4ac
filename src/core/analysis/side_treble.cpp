#include "core/analysis/side_treble.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/treble.hpp"
#include "core/split/side_gaps.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {

void add_stretch_trebles(const std::filesystem::path& path, const AudioFormat& format,
                         double start_secs, double end_secs, std::span<Gap> gaps) {
    std::vector<Gap*> opening;
    std::vector<FrameSpan> spans;
    for (std::size_t j = 0; j + 1 < gaps.size(); ++j) {
        Gap& earlier = gaps[j];
        const Gap& later = gaps[j + 1];
        // A stretch clearly below the music on both sides is a pause by its level alone.
        if (earlier.start < start_secs || later.end > end_secs || !pause_apart(earlier, later) ||
            clearly_below_quieter_music(earlier, later)) {
            continue;
        }
        // The middle of a long stretch tells as well as the whole, clear of fades at either end.
        const double middle = (earlier.end + later.start) / 2.0;
        const double half = std::min(later.start - earlier.end, kTrebleSecs) / 2.0;
        opening.push_back(&earlier);
        spans.push_back({secs_to_frame(middle - half, format.sample_rate, format.frames),
                         secs_to_frame(middle + half, format.sample_rate, format.frames)});
    }
    if (spans.empty()) return;
    auto reader = open_recording(path);
    if (!reader || (*reader)->format() != format) return;
    const auto trebles = measure_treble(**reader, spans);
    if (!trebles) return;
    for (std::size_t k = 0; k < opening.size(); ++k) opening[k]->treble_after = (*trebles)[k];
}

}  // namespace sondrel
