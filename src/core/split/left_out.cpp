#include "core/split/left_out.hpp"

#include <algorithm>

#include "core/split/sound_edges.hpp"
#include "core/split/swells.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// The loudest tenth of a second, and how far it lies above the second's median.
struct SecondPeaks {
    float top = 0.0F;
    float spread = 0.0F;
};

// The peaks of every second of windows [from, to): crackle keeps them steady over the groove,
// and the gusts of a piece too quiet to lift the median lift them, far above that median.
// None for seconds of digital silence, such as the needle lifted to turn the record: they are
// no groove.
std::vector<std::optional<SecondPeaks>> second_peaks(TrimLevels& side, std::size_t from,
                                                     std::size_t to) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    std::vector<std::optional<SecondPeaks>> peaks;
    for (std::size_t at = from; at + second <= to; at += second) {
        if (side.holds_digital_silence(at, at + second)) {
            peaks.emplace_back();
            continue;
        }
        const auto levels = std::span(side.levels).subspan(at, second);
        const float top = side.ranks.at_rank(levels, second * 9 / 10);
        peaks.push_back(SecondPeaks{top, top - side.ranks.median(levels)});
    }
    return peaks;
}

// The median peaks of the seconds that have them; none when none has.
std::optional<SecondPeaks> median_peaks(TrimLevels& side,
                                        const std::vector<std::optional<SecondPeaks>>& peaks) {
    std::vector<float> tops;
    std::vector<float> spreads;
    for (const std::optional<SecondPeaks>& second : peaks) {
        if (!second) continue;
        tops.push_back(second->top);
        spreads.push_back(second->spread);
    }
    if (tops.empty()) return std::nullopt;
    return SecondPeaks{side.ranks.median(tops), side.ranks.median(spreads)};
}

// Whether the peaks of a second lie above the groove's by `top_db`, and leap further above
// its median than the groove's do: a level raised throughout, as rumble swells, lifts its
// peaks no more than its median.
bool lifted(const std::optional<SecondPeaks>& second, const std::optional<SecondPeaks>& groove,
            float top_db) {
    return second && groove && second->top >= groove->top + top_db &&
           second->spread >= groove->spread + kGustSpreadDb;
}

// Where the faint last notes of a sparse ending end after `end`: a tenth of a second or more
// audibly above the run-out groove's noise, each at most 2 s after the sound before it, which
// the silence mask may take for groove. `end` when there are none. Rumble can hide a note this
// faint as well as mimic one, so they are shown rather than kept.
std::size_t faint_notes_end(TrimLevels& side, std::size_t end, std::size_t to) {
    return side.faint_sound_end(end, to,
                                {.chunk = std::max<std::size_t>(side.windows.shortest_note, 1),
                                 .max_quiet = side.windows.long_pause,
                                 .reach = side.windows.groove_span,
                                 .notes = false,
                                 .rise_db = kAudiblyAboveFloorDb});
}

// Where the last swell of sound above the run-out groove's noise in windows [end, to) ends:
// seconds in a row lying audibly above the groove's level, as a quiet hidden piece does that
// the silence mask cannot hear. None when there is no such swell.
std::optional<std::size_t> swell_end(TrimLevels& side, std::size_t end, std::size_t to) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    const std::size_t shortest = windows_for_secs(kShortestSwellSecs, side.windows.hop);
    const std::size_t shortest_lift = windows_for_secs(kShortestPeakLiftSecs, side.windows.hop);
    if (to - end < shortest) return std::nullopt;
    const float noise = side.groove_noise(end, to);
    const std::vector<std::optional<SecondPeaks>> peaks = second_peaks(side, end, to);
    const std::optional<SecondPeaks> groove = median_peaks(side, peaks);
    std::optional<std::size_t> swell;
    for (const SwellRun& run :
         swell_runs(side.levels, end, to, noise, {second, second, kSwellAboveNoiseDb})) {
        if (run.to - run.from >= shortest) swell = run.to;
    }
    std::size_t lifted_from = end;
    for (std::size_t at = end, i = 0; at + second <= to; at += second, ++i) {
        if (!lifted(peaks[i], groove, kSwellTopAboveGrooveDb)) {
            lifted_from = at + second;
        } else if (at + second - lifted_from >= shortest_lift) {
            swell = std::max(swell.value_or(at + second), at + second);
        }
    }
    if (!swell) return std::nullopt;
    // With its fading tail: the seconds whose peaks still lie above the groove's.
    for (std::size_t i = (*swell - end) / second;
         i < peaks.size() && lifted(peaks[i], groove, kLiftTailAboveGrooveDb); ++i) {
        *swell += second;
    }
    const EdgeSearch search{noise, std::max<std::size_t>(side.windows.short_pause, 1),
                            side.windows.short_pause, to - *swell};
    return sound_end_after(side.levels, *swell, to, search);
}

}  // namespace

std::optional<WindowRun> left_out_after(TrimLevels& side, const std::vector<bool>& silent,
                                        const std::vector<WindowRun>& scanned, std::size_t kept_end,
                                        std::size_t end, std::size_t to) {
    std::size_t last = end;
    bool audible = false;
    for (const WindowRun& run : scanned) {
        if (run.start < kept_end) continue;
        last = std::max(last, run.end);
        audible = audible || side.clearly_above_noise(run);
    }
    std::size_t notes = 0;
    for (std::size_t at = end; at < to;) {
        const std::size_t next = run_end(silent, at, to);
        if (!silent[at] && side.is_note({at, next})) {
            last = std::max(last, next);
            notes += next - at;
        }
        at = next;
    }
    audible = audible || notes >= side.windows.short_pause;
    if (const std::size_t faint = faint_notes_end(side, end, to); faint > end) {
        last = std::max(last, faint);
        audible = true;
    }
    if (const auto swell = swell_end(side, end, to)) {
        last = std::max(last, *swell);
        audible = true;
    }
    if (!audible || last == end) return std::nullopt;
    return WindowRun{end, last};
}

}  // namespace sondrel
