#include "core/split/lead_in.hpp"

#include <algorithm>

#include "core/split/sound_edges.hpp"
#include "core/split/tuning.hpp"

namespace sondrel {
namespace {

// Whether windows [from, to) leap about like music: their loudest tenth lies clearly above
// the groove noise and well above their lower quartile. Sparse notes over a quiet bed leave
// the upper quartile near the noise; their loudest tenth is not.
bool sounds_like_music(TrimLevels& side, std::size_t from, std::size_t to) {
    if (to < from + 10) return false;
    const auto levels = std::span(side.levels).subspan(from, to - from);
    const float lower = side.ranks.at_rank(levels, levels.size() / 4);
    const float upper = side.ranks.at_rank(levels, levels.size() * 9 / 10);
    return upper >= side.floor_db + kClearlyAboveFloorDb && upper - lower >= kMusicSpreadDb;
}

// Whether windows [from, to) lie above the groove noise for a time no lead-in groove plays:
// clearly above it for less than one turn of the record, or audibly above it for longer than
// a few turns, as a quiet opening under loud rumble does.
bool unlike_lead_in_groove(TrimLevels& side, std::size_t from, std::size_t to) {
    const std::size_t length = to - from;
    if (length > windows_for_secs(kLongestLeadInSecs, side.windows.hop)) {
        return side.medians.reaches(from, to, side.floor_db + kAudiblyAboveFloorDb);
    }
    return length < windows_for_secs(kShortestLeadInSecs, side.windows.hop) &&
           side.medians.reaches(from, to, side.floor_db + kClearlyAboveFloorDb);
}

// Whether windows [from, to) rise like a slow fade-in, from their first quarter to their last.
bool rises(TrimLevels& side, std::size_t from, std::size_t to) {
    const std::size_t quarter = (to - from) / 4;
    const auto first = side.medians.of(from, from + quarter);
    const auto last = side.medians.of(to - quarter, to);
    return first && last && *last > *first + kSlowRiseDb;
}

// Whether windows [from, to) hold sound clearly above the groove noise and then fall silent
// for half a second or more: a phrase of quiet music or a burst, where the groove noise that
// the silence mask hears goes on unbroken.
bool falls_silent(TrimLevels& side, const std::vector<bool>& silent, std::size_t from,
                  std::size_t to) {
    for (std::size_t at = from; at < to;) {
        const std::size_t next = run_end(silent, at, to);
        if (silent[at] && at > from && next - at >= side.windows.short_pause) {
            const auto before = std::span(side.levels).subspan(from, at - from);
            return side.ranks.at_rank(before, before.size() * 3 / 4) >=
                   side.floor_db + kClearlyAboveFloorDb;
        }
        at = next;
    }
    return false;
}

}  // namespace

std::optional<std::size_t> lead_in_end(TrimLevels& side, std::size_t start, std::size_t end) {
    const TrimWindows& w = side.windows;
    const float music = side.reference_db - kQuietBelowMusicDb;
    if (end < w.long_pause) return std::nullopt;
    const std::size_t last = std::min(end - w.long_pause, start + w.longest_lead_in);
    if (start > last) return std::nullopt;

    // Narrow down the onset of music-level sound: 2 s, then 0.5 s, then 0.1 s, then one window.
    auto first_reaching = [&](std::size_t from, std::size_t to,
                              std::size_t span) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < to; ++i) {
            if (side.medians.reaches(i, i + span, music)) return i;
        }
        return std::nullopt;
    };
    const auto i = first_reaching(start, last + 1, w.long_pause);
    if (!i) return std::nullopt;
    const auto j = first_reaching(*i, *i + w.long_pause, w.short_pause);
    if (!j) return std::nullopt;
    const auto k = first_reaching(*j, *j + w.short_pause, w.shortest_note);
    if (!k) return std::nullopt;
    std::optional<std::size_t> onset;
    for (std::size_t x = *k; x < std::min(*k + w.shortest_note, side.levels.size()); ++x) {
        if (side.levels[x] >= music) {
            onset = x;
            break;
        }
    }
    if (!onset) return std::nullopt;
    std::size_t q = *onset;
    while (q > start && side.levels[q - 1] >= side.reference_db - kGrooveBelowMusicDb) --q;
    if (q == start) return std::nullopt;

    const std::size_t length = q - start;
    if (length < w.short_pause || length > w.longest_lead_in) return std::nullopt;
    const float noise = side.medians.of(start, q).value();
    if (noise > music) return std::nullopt;
    if (noise > side.reference_db - kGrooveBelowMusicDb) {
        // Groove noise this loud must at least flutter like noise.
        const auto steps = side.medians.of_steps(start, q);
        if (!steps || !(*steps >= kGrooveFlutterDb)) return std::nullopt;
    }
    // Music fading in rises; groove noise stays level.
    const std::size_t middle = start + length / 2;
    const auto first_half = side.medians.of(start, middle);
    const auto second_half = side.medians.of(middle, q);
    if (!first_half || !second_half || !(*first_half + kFadeInRiseDb >= *second_half)) {
        return std::nullopt;
    }
    // A fade-in rises steadily, so its halves may differ little while its ends differ a lot.
    const std::size_t quarter = length / 4;
    const auto first_quarter = side.medians.of(start, start + quarter);
    const auto last_quarter = side.medians.of(q - quarter, q);
    if (first_quarter && last_quarter && *last_quarter > *first_quarter + kFadeInRiseDb) {
        return std::nullopt;
    }
    return q;
}

OpeningOnset skip_needle_drop(TrimLevels& side, std::size_t start, std::size_t end) {
    const OpeningOnset kept{start, false};
    const std::size_t onset_end = std::min(start + 2, end);
    if (start >= onset_end) return kept;
    const float before = start > 0 ? side.levels[start - 1] : side.floor_db;
    const float top =
        *std::max_element(side.levels.begin() + static_cast<std::ptrdiff_t>(start),
                          side.levels.begin() + static_cast<std::ptrdiff_t>(onset_end));
    if (!(top >= side.reference_db && top - before >= kLoudOnsetRiseDb)) return kept;
    const std::size_t limit = std::min(start + side.windows.onset_fall, end);
    for (std::size_t i = start + 1; i < limit; ++i) {
        if (side.levels[i] >= side.reference_db - kFaintBelowMusicDb) continue;
        const std::size_t sounding = i - start;
        if (sounding <= kClickWindows) return {i, false};
        return {start, sounding < std::max<std::size_t>(side.windows.shortest_note, 1)};
    }
    return kept;
}

std::optional<std::size_t> after_groove_head(TrimLevels& side, std::size_t start, std::size_t from,
                                             std::size_t end) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    const std::size_t chunk = std::max<std::size_t>(side.windows.short_pause, 1);
    const std::size_t shortest = windows_for_secs(kShortestLeadInSecs, side.windows.hop);
    const std::size_t longest = windows_for_secs(kLongestLeadInSecs, side.windows.hop);
    if (end < start + longest + 2 * second) return std::nullopt;
    const std::size_t before = start - std::min(side.windows.groove_span, start - from);
    const bool groove_before =
        start >= before + second &&
        side.medians.reaches(before, start, side.floor_db - kDigitalSilenceDb);
    const float noise = groove_before ? side.medians.of(before, start).value()
                                      : side.medians.of(start, start + second).value();
    if (!(noise < side.floor_db + kGrooveTailAboveFloorDb)) return std::nullopt;
    const EdgeSearch search{noise, chunk, 0, longest + chunk, true, kLeadInRiseDb};
    const std::size_t music_start = sound_start_after(side.levels, start, end, search);
    const std::size_t length = music_start - start;
    if (length < shortest || length > longest ||
        !side.medians.below(start, music_start, noise + kGrooveTailSteadyDb) ||
        !side.medians.reaches(music_start, music_start + second, noise + kLeadInRiseDb)) {
        return std::nullopt;
    }
    return music_start;
}

bool may_be_quiet_music(TrimLevels& side, const std::vector<bool>& silent, std::size_t from,
                        std::size_t to) {
    return sounds_like_music(side, from, to) || rises(side, from, to) ||
           falls_silent(side, silent, from, to) || unlike_lead_in_groove(side, from, to);
}

}  // namespace sondrel
