#include "core/split/music_end.hpp"

#include <algorithm>
#include <vector>

#include "core/split/sound_edges.hpp"
#include "core/split/tuning.hpp"
#include "core/util/level_ranks.hpp"

namespace sondrel {
namespace {

// Short last notes, each at most 2 s after the music before it, are part of the music: a
// sparse ending whose notes ring apart is not run-out groove, whose clicks are far too short
// for a note. The walk stops before the next run of the scan: runs dropped as run-out stay
// dropped.
std::size_t take_in_closing_notes(TrimLevels& side, const std::vector<bool>& silent,
                                  std::size_t end, std::size_t limit, std::size_t to) {
    std::size_t taken = end;
    std::size_t at = end;
    while (at < limit && at - taken < side.windows.long_pause) {
        const std::size_t next = run_end(silent, at, limit);
        const WindowRun run{at, next};
        if (!silent[at] && next < limit && side.is_note(run)) {
            taken = std::min(side.widen_end(run.end, to), limit);
            at = taken;
        } else {
            at = next;
        }
    }
    return taken;
}

// Where the first run of the scan at or after window `at` starts; `to` when there is none.
std::size_t next_run_start(const std::vector<WindowRun>& scanned, std::size_t at, std::size_t to) {
    for (const WindowRun& run : scanned) {
        if (run.start >= at) return run.start;
    }
    return to;
}

// The last notes of a fade-out that lie at the level of the run-out groove after them.
std::size_t take_in_faint_end(TrimLevels& side, std::size_t end, std::size_t to) {
    return side.faint_sound_end(end, to,
                                {.chunk = std::max<std::size_t>(side.windows.shortest_note, 1),
                                 .max_quiet = side.windows.short_pause,
                                 .reach = side.windows.long_pause});
}

// Where the music ends before a stretch of groove noise that the silence mask heard as sound:
// on a quiet side its threshold may lie under the noise, and the run-out is kept. The stretch
// lasts a second or more at the level of the run-out groove after `end` (or, where none plays
// on, of its own last second), that level lying near the noise floor, with no note in it; `end`
// when the music runs on to it, or when nothing but the noise is heard. A fade-out sinking
// slowly into the noise lies above the groove after it and stays. The walk stops at `start`.
std::size_t before_groove_tail(TrimLevels& side, std::size_t end, std::size_t start,
                               std::size_t to) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    const std::size_t chunk = std::max<std::size_t>(side.windows.short_pause, 1);
    if (end < start + 2 * second) return end;
    const std::size_t after = std::min(end + side.windows.groove_span, to);
    const bool groove_after = after >= end + second &&
                              side.medians.reaches(end, after, side.floor_db - kDigitalSilenceDb);
    const float noise = groove_after ? side.medians.of(end, after).value()
                                     : side.medians.of(end - second, end).value();
    if (!(noise < side.floor_db + kGrooveTailAboveFloorDb)) return end;
    const EdgeSearch search{noise, chunk, 0, end - start};
    const std::size_t music_end = sound_end_before(side.levels, start, end, search);
    if (music_end == start || end - music_end < second) return end;
    return side.medians.below(music_end, end, noise + kGrooveTailSteadyDb) ? music_end : end;
}

// Whether windows [from, to) lie audibly above the seconds after them, up to `limit`, as a
// fade does above the groove it sinks into; a stretch of groove louder than its quietest
// seconds goes on at its own level.
bool sinks_into_groove(TrimLevels& side, std::size_t from, std::size_t to, std::size_t limit) {
    const std::size_t after = std::min(limit, to + side.windows.long_pause);
    if (from >= to || after <= to) return false;
    const float groove = side.medians.of(to, after).value();
    return side.medians.reaches(from, to, groove + kFadeTailAboveGrooveDb);
}

// Where a fade-out that sinks slowly into the run-out groove's noise after `end` ends: seconds
// in a row lying audibly above the groove's level and no louder than the music's last seconds,
// down to where they reach it. The silence mask may hear such a tail as silence, yet it is
// music heard over the noise. `end` when the seconds after it lie at the groove's level, or
// when they never get there within a fade's length: that is no tail but more sound, left to be
// shown.
std::size_t take_in_fading_tail(TrimLevels& side, std::size_t end, std::size_t start,
                                std::size_t to) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    const std::size_t step = std::max<std::size_t>(side.windows.short_pause, 1);
    if (end < start + second || to < end + 2 * second) return end;
    const float noise = side.run_out_noise(end, to);
    if (!(noise < side.floor_db + kGrooveTailAboveFloorDb)) return end;
    const float music = side.loudest_second_before(end, start);
    const std::size_t longest = windows_for_secs(kLongestFadeTailSecs, side.windows.hop);
    const float audible = noise + kFadeTailAboveGrooveDb;
    std::optional<std::size_t> last_heard;  // the last second heard above the groove
    std::size_t misses = 0;                 // seconds in a row at the groove's level
    for (std::size_t at = end; at + second <= to; at += step) {
        if (at >= end + longest) return end;
        const float level = side.medians.of(at, at + second).value();
        if (level >= audible) {
            if (!(level <= music)) return end;
            last_heard = at;
            misses = 0;
            continue;
        }
        // Sound that runs on at one level into digital silence never sank into the groove.
        if (side.holds_digital_silence(at, at + second)) return end;
        // A dip of the fade to the groove's level for less than a second is not its end.
        if (++misses == 2) {
            if (!last_heard) return end;
            // It ends inside the last second heard: in its first half or its second.
            const std::size_t middle = *last_heard + step;
            const std::size_t tail_end = side.medians.reaches(middle, *last_heard + second, audible)
                                             ? *last_heard + second
                                             : middle;
            return sinks_into_groove(side, end, tail_end, to) ? tail_end : end;
        }
    }
    return end;
}

// End where a full second of near silence begins, when one follows within 5 s.
std::size_t extend_to_quiet_second(TrimLevels& side, std::size_t end, std::size_t to) {
    const std::size_t count = side.levels.size();
    if (count < side.windows.block) return end;
    const std::size_t limit =
        std::min({end + side.windows.short_run, to, count - side.windows.block});
    const float quiet = side.reference_db - kBelowGrooveNoiseDb;
    for (std::size_t c = end; c <= limit; ++c) {
        const auto first = side.levels.begin() + static_cast<std::ptrdiff_t>(c);
        const auto last = first + static_cast<std::ptrdiff_t>(side.windows.block);
        if (std::all_of(first, last, [quiet](float level) { return level < quiet; })) return c;
    }
    return end;
}

}  // namespace

std::size_t music_end(TrimLevels& side, const std::vector<bool>& silent,
                      const std::vector<WindowRun>& scanned, std::size_t last_run_end,
                      std::size_t start, std::size_t to) {
    std::size_t end = side.widen_end(last_run_end, to);
    end = take_in_closing_notes(side, silent, end, next_run_start(scanned, last_run_end, to), to);
    end = take_in_faint_end(side, end, to);
    end = before_groove_tail(side, end, start, to);
    end = take_in_fading_tail(side, end, start, to);
    return extend_to_quiet_second(side, end, to);
}

bool fades_through(TrimLevels& side, std::size_t from, std::size_t to, std::size_t end,
                   std::size_t limit) {
    const std::size_t second = std::max<std::size_t>(side.windows.block, 1);
    if (from < second || to < from + second || limit < end + 2 * second) return false;
    const float noise = side.run_out_noise(end, limit);
    if (!(noise < side.floor_db + kGrooveTailAboveFloorDb)) return false;
    const float music = side.loudest_second_before(from, 0);
    const float audible = noise + kFadeTailAboveGrooveDb;
    for (std::size_t at = from; at + second <= to; at += second) {
        const float level = side.medians.of(at, at + second).value();
        if (!(level >= audible) || !(level <= music)) return false;
    }
    return side.medians.below(to, end, music);
}

std::size_t band_tail_end(BandView band, std::size_t end, std::size_t to, double hop_secs) {
    const std::size_t span = windows_for_secs(kGrooveSpanSecs, hop_secs);
    const std::size_t pause = windows_for_secs(kBandPauseSecs, hop_secs);
    if (to <= end) return end;
    const BandLevels::Part part = band.ending_at(end, std::min(end + span, to));
    if (part.first != end || part.levels.empty()) return end;
    std::vector<float> steady;
    steady_levels(part.levels, steady);
    // The groove's noise lies under the quieter third of those seconds: the tail fills the rest.
    RankSelector ranks;
    const std::size_t size = steady.size();
    const float noise = ranks.at_rank(steady, size / 3);
    const EdgeSearch search{noise, std::max<std::size_t>(windows_for_secs(kNoteSecs, hop_secs), 1),
                            pause, size, false};
    const std::size_t found = sound_end_after(steady, 0, size, search);
    if (found + pause >= size) return end;
    return end + found;
}

}  // namespace sondrel
