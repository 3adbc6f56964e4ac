#include "core/audio/groove_stretches.hpp"

#include <algorithm>

#include "core/audio/gaps.hpp"
#include "core/audio/sound_edges.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

// A long stretch whose median lies this far above the floor holds quiet sound; groove noise wanders
// less than that over a side.
constexpr float kAboveFloorDb = 2.5F;
// Half seconds whose median lies within this much of the floor are groove noise: the gaps of a
// quiet side go down that far.
constexpr double kChunkSecs = 0.5;
constexpr float kGrooveNoiseDb = 1.5F;
// Quiet sound parts two gaps when it lasts this long; shorter, it is a blip or the noise wandering.
constexpr double kSoundSecs = 2.0;
// The edges of the sound are placed on 50 ms medians this far above the gap's noise, searched
// this far beyond the half seconds that found it.
constexpr double kEdgeChunkSecs = 0.05;
constexpr float kEdgeRiseDb = 3.0F;
constexpr double kEdgeReachSecs = 1.0;

}  // namespace

std::vector<WindowSpan> groove_noise_stretches(std::span<const float> levels, double hop_secs,
                                               float floor_db, std::size_t from, std::size_t to) {
    const std::vector<WindowSpan> whole{{from, to}};
    // Lead-in and run-out are for the trimming to judge.
    if (from == 0 || to >= levels.size()) return whole;
    if (to - from < windows_for_secs(kLongQuietStretchSecs, hop_secs)) return whole;
    const std::span<const float> inside = levels.subspan(from, to - from);
    if (!median_at_least(inside, floor_db + kAboveFloorDb)) return whole;

    // The half seconds, overlapping by half, that go down to the groove noise, joined into parts.
    // A dropout or digital silence (a lifted needle) leaves the stretch whole: what lies around it
    // is for the trimming and the side's extent to judge.
    const std::size_t chunk = std::max<std::size_t>(windows_for_secs(kChunkSecs, hop_secs), 1);
    const std::size_t step = std::max<std::size_t>(chunk / 2, 1);
    const std::size_t sound = windows_for_secs(kSoundSecs, hop_secs);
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
