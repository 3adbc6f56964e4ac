#include "core/analysis/side_applause.hpp"

#include <memory>
#include <vector>

#include "core/analysis/analysis.hpp"
#include "core/audio/reader.hpp"
#include "core/audio/treble.hpp"
#include "core/split/applause_cut.hpp"

namespace sondrel {

void place_lost_cuts_in_applause(const std::filesystem::path* path, const AudioFormat& format,
                                 const PlacementOptions& options, CutPlacement& placement) {
    if (path == nullptr) return;
    std::unique_ptr<AudioReader> reader;  // opened only for a cut found nowhere
    for (std::size_t i = 0; i < placement.cuts.size(); ++i) {
        const std::vector<SecsRange> asked = applause_search_stretches(
            placement.cuts, i, placement.start_secs, placement.end_secs, options);
        if (asked.empty()) continue;
        if (!reader) {
            auto opened = open_recording(*path);
            if (!opened || (*opened)->format() != format) return;
            reader = std::move(*opened);
        }
        std::vector<FrameSpan> spans;
        for (const SecsRange& range : asked) {
            spans.push_back({secs_to_frame(range.start_secs, format.sample_rate, format.frames),
                             secs_to_frame(range.end_secs, format.sample_rate, format.frames)});
        }
        const auto trebles = measure_treble(*reader, spans);
        if (!trebles) return;
        std::vector<TrebleStretch> stretches;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            stretches.push_back({asked[k], (*trebles)[k]});
        }
        place_in_applause(placement.cuts[i], stretches, options);
    }
}

}  // namespace sondrel
