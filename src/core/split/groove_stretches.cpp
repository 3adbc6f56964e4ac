#include "core/split/groove_stretches.hpp"

#include <algorithm>

#include "core/audio/level_stats.hpp"
#include "core/split/sound_edges.hpp"
#include "core/split/tuning.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {

std::vector<WindowSpan> groove_noise_stretches(std::span<const float> levels, double hop_secs,
                                               float floor_db, std::size_t from, std::size_t to) {
    const std::vector<WindowSpan> whole{{from, to}};
    // The run-out is for the trimming to judge. A stretch from the recording's first window holds
    // the lead-in, and may hold a quiet first track after it, whose gap places the first cut.
    if (to >= levels.size()) return whole;
    if (to - from < windows_for_secs(kLongQuietStretchSecs, hop_secs)) return whole;
    const std::span<const float> inside = levels.subspan(from, to - from);
    if (!median_at_least(inside, floor_db + kQuietStretchAboveFloorDb)) return whole;

    // The half seconds, overlapping by half, that go down to the groove noise, joined into parts.
    // A dropout or digital silence (a lifted needle) leaves the stretch whole: what lies around it
    // is for the trimming and the side's extent to judge.
    const std::size_t chunk =
        std::max<std::size_t>(windows_for_secs(kGrooveChunkSecs, hop_secs), 1);
    const std::size_t step = std::max<std::size_t>(chunk / 2, 1);
    const std::size_t sound = windows_for_secs(kPartingSoundSecs, hop_secs);
    RankSelector ranks;
    std::vector<WindowSpan> parts;
    for (std::size_t at = from; at + chunk <= to; at += step) {
        const float median = ranks.median(levels.subspan(at, chunk));
        if (!(median >= floor_db - kDropoutDb)) return whole;
        if (median > floor_db + kGrooveNoiseDb) continue;
        if (!parts.empty() && at <= parts.back().to + sound) {
            parts.back().to = at + chunk;
        } else {
            parts.push_back({at, at + chunk});
        }
    }
    if (parts.empty()) return {};
    // Sound too short to part two gaps at an edge of the stretch stays in its gap.
    if (parts.front().from < from + sound) parts.front().from = from;
    if (parts.back().to + sound > to) parts.back().to = to;

    // Each part ends where the sound after it rises out of its noise, and starts where the sound
    // before it ends.
    const EdgeSearch base{floor_db,
                          std::max<std::size_t>(windows_for_secs(kEdgeChunkSecs, hop_secs), 1),
                          windows_for_secs(kEdgeReachSecs, hop_secs),
                          windows_for_secs(kEdgeReachSecs, hop_secs),
                          true,
                          kEdgeRiseDb};
    std::vector<WindowSpan> stretches;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const WindowSpan part = parts[i];
        EdgeSearch search = base;
        search.noise_db = ranks.median(levels.subspan(part.from, part.to - part.from));
        std::size_t start = part.from;
        if (start != from) {
            const std::size_t lo = i > 0 ? parts[i - 1].to : from;
            start = sound_end_before(levels, lo, std::min(part.from + step, part.to), search);
        }
        std::size_t end = part.to;
        if (end != to) {
            const std::size_t hi = i + 1 < parts.size() ? parts[i + 1].from : to;
            end = sound_start_after(levels, std::max(part.to - step, start), hi, search);
        }
        if (end > start) stretches.push_back({start, end});
    }
    return stretches;
}

}  // namespace sondrel
